#pragma once
// The Windows code page of an RTF font's character set (\fcharsetN), one
// rule for the reader and the plain-text pass.

namespace richtext {

// 0 when the set has no code page of its own (ANSI, default, symbol): its
// bytes are in the document's code page.
int codePageForCharset(int charset);

}  // namespace richtext
