/* Prints code page 936 as the system converts it, for scripts/make_cp936_table.py: every
 * single byte and every lead and trail byte pair that MultiByteToWideChar turns into one
 * UTF-16 unit and that WideCharToMultiByte, without best-fit mappings, turns back into the
 * same bytes. One line each: the bytes and the code point, in hex. Then every other code point
 * the other way, as a check that none reaches bytes that do not decode back to it.
 * Built with mingw-w64 and run under Wine, once, when the table is made. */
#include <stdio.h>
#include <windows.h>

enum { kCodePage = 936 };

/* The bytes of one code point without best fit; 0 when the code page lacks it. */
static int encode(WCHAR w, unsigned char out[4]) {
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, &w, 1, (char*)out, 4, NULL,
                                &usedDefault);
    return usedDefault ? 0 : n;
}

static void check(const unsigned char* seq, int len) {
    WCHAR w[4];
    unsigned char back[4];
    int n = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, (const char*)seq, len, w, 4);
    if (n != 1) return;
    if (encode(w[0], back) != len || memcmp(back, seq, (size_t)len) != 0) return;
    if (len == 1)
        printf("%02X %04X\n", seq[0], w[0]);
    else
        printf("%02X%02X %04X\n", seq[0], seq[1], w[0]);
}

int main(void) {
    unsigned char seq[2];
    for (int b = 0x80; b <= 0xFF; ++b) {
        seq[0] = (unsigned char)b;
        check(seq, 1);
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            seq[0] = (unsigned char)lead, seq[1] = (unsigned char)trail;
            check(seq, 2);
        }
    /* The other way: a code point whose bytes do not decode to it again. */
    for (unsigned cp = 0x80; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        unsigned char out[4];
        WCHAR w[4];
        int n = encode((WCHAR)cp, out);
        if (n == 0) continue;
        int m = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, (const char*)out, n, w, 4);
        if (m == 1 && w[0] == cp) continue;
        printf("one-way %04X", cp);
        for (int i = 0; i < n; ++i)
            printf(" %02X", out[i]);
        printf("\n");
    }
    /* A code page of double bytes holds nothing beyond the BMP; say so if it does. */
    for (unsigned cp = 0x10000; cp <= 0x10FFFF; ++cp) {
        WCHAR pair[2] = {(WCHAR)(0xD800 + ((cp - 0x10000) >> 10)),
                         (WCHAR)(0xDC00 + ((cp - 0x10000) & 0x3FF))};
        unsigned char out[8];
        BOOL usedDefault = FALSE;
        int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, pair, 2, (char*)out, 8, NULL,
                                    &usedDefault);
        if (n > 0 && !usedDefault) printf("beyond %05X\n", cp);
    }
    return 0;
}
