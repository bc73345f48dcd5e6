// The field edits: each builds the text of one item in the w characters at
// out, right-aligned after blanks; a text that does not fit gives w
// asterisks. The walker (format.cpp) places the fields in the record.
#pragma once

#include <cstdint>

namespace tw {

// The exponent form Ew.d with scale factor k: d digits after the point.
// The digits are rounded from the 18 exact ones in integers and written
// straight into the field.
void e_field(char* out, int w, int d, int k, double v);
// The same through the digit string (decimal_digits, round_digits): the
// route e_field takes for the cases it leaves (zero, more than 16 or no
// significant digits), and the reference it is tested against.
void e_field_exact(char* out, int w, int d, int k, double v);
// Two fields of the same form side by side, 2w characters: the same text
// as two calls of e_field, the pair record's form built together.
void e_field_pair(char* out, int w, int d, int k, double a, double b);

// The fixed-point form Fw.d with scale factor k.
void f_field(char* out, int w, int d, int k, double v);
// The integer form Iw.
void i_field(char* out, int w, std::int32_t v);
// The text form: the first w characters of a text of len, or the text after
// blanks when it is shorter.
void a_field(char* out, int w, const char* s, int len);

}  // namespace tw
