// The exception family: texts of each class, and Clone/Rethrow keeping the type.
#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(ExceptionsTest, OutOfMemoryNamesTheAllocation)
{
	Exception::OutOfMemory ex(L"buffer");
	EXPECT_EQ(ex.FormatDiagnostic(), L"Out of memory exception, while allocating the buffer.");
}
