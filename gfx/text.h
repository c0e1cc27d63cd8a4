// text.h -- UTF-8 text to the single-byte codes the fonts are indexed by.
#pragma once

// Converts zero-terminated UTF-8 into code page 850 bytes (upper = 0) or upper-case ASCII
// (upper = 1, for the sheet fonts that only hold codes 32..91). French letters map to their
// code page 850 codes (or bare capitals), « and » to 0xAE/0xAF (or '"'), œ to "oe", typographic
// apostrophes to '\'', … to "...", other U+2000-block punctuation to '-' and anything else to '?'.
// Stops taking input once size - 3 bytes are written, so the longest expansion ("...") and the
// terminator stay inside the buffer; the terminator is always written when size > 0, and
// size <= 0 writes nothing.
void text_convert(char* out, const char* in, int size, int upper);
// text_convert with upper = 0: text for the glyph fonts.
void text_to_display(char* out, const char* in, int size);
// text_convert with upper = 1: text for the sheet fonts.
void text_to_upper_ascii(char* out, const char* in, int size);
