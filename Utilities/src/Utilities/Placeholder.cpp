/*
 * Supplies one function that returns the fixed one-character string "x".
 */
#include <wx/string.h>
wxString orvexPlaceholder() { return wxString::FromUTF8("x"); }
