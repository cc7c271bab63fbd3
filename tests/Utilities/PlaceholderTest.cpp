/*
 * Checks that pointers are four bytes wide and orvexPlaceholder() returns "x".
 */
#include <gtest/gtest.h>
#include <wx/string.h>
wxString orvexPlaceholder();
TEST(Placeholder, Works) { EXPECT_EQ(sizeof(void*), 4u); EXPECT_EQ(orvexPlaceholder(), "x"); }
