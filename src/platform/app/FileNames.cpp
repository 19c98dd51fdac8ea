/*
 * Converts file-system byte names to QString and back, and applies that conversion to the command
 * line and the current folder. DecodeName walks the bytes with Utf8Sequence, taking each valid
 * sequence whole and escaping one byte at a time otherwise. EncodeName reverses this, so
 * EncodeName(DecodeName(b)) gives back b for any bytes.
 */
#include "platform/app/FileNames.h"

#include <QDir>
#include <QStringList>

#include <climits>
#include <unistd.h>

namespace platform::app {

namespace {

// A byte b that is not part of valid UTF-8 becomes U+DC00 + b, so 0xE9 rides as U+DCE9. Bytes
// below 0x80 always decode as themselves, so only U+DC80..U+DCFF occur.
constexpr char16_t kEscape = 0xdc00;   // + the byte (0x80..0xff)

// Length of the valid UTF-8 sequence at `at` and its code point, 0 when the bytes there are not one.
int Utf8Sequence(const QByteArray& b, qsizetype at, char32_t& cp)
{
    // Reads past the end as 0, which fails the continuation test, so a sequence cut off by the end
    // of the name is rejected.
    const auto byte = [&](qsizetype i) { return i < b.size() ? uchar(b[i]) : 0u; };
    const uint lead = byte(at);
    int n = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    // Leads 0x80..0xC1 and 0xF5..0xFF start no sequence. The first are continuation bytes, and
    // 0xC0 and 0xC1 could only begin overlong forms.
    if (lead >= 0xc2 && lead <= 0xdf) n = 2, cp = lead & 0x1f, least = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef) n = 3, cp = lead & 0x0f, least = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4) n = 4, cp = lead & 0x07, least = 0x10000;
    else return 0;
    for (int i = 1; i < n; ++i) {
        const uint c = byte(at + i);
        if ((c & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3f);
    }
    // Overlong forms, encoded surrogates and code points past Unicode are not UTF-8.
    if (cp < least || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return 0;
    return n;
}

}   // namespace

QString DecodeName(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const int n = Utf8Sequence(bytes, i, cp);
        if (n == 0) {
            // Only the one offending byte is escaped, and decoding restarts at the next byte.
            // Latin-1 "é" (0xE9) followed by "x" gives U+DCE9 then "x".
            out += QChar(char16_t(kEscape + uchar(bytes[i])));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(cp)) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += n;
    }
    return out;
}

QByteArray EncodeName(const QString& name)
{
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        char32_t cp = u;
        // A valid pair is recombined first, so the escape test below never sees its low half.
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(u, name.at(i + 1).unicode());
            ++i;
        } else if (u >= kEscape + 0x80 && u <= kEscape + 0xff) {
            // A lone surrogate in U+DC80..U+DCFF is an escaped byte and goes out as that raw byte.
            out += char(u - kEscape);
            continue;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xc0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += char(0xe0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3f));
            out += char(0x80 | (cp & 0x3f));
        } else {
            out += char(0xf0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3f));
            out += char(0x80 | ((cp >> 6) & 0x3f));
            out += char(0x80 | (cp & 0x3f));
        }
    }
    return out;
}

QStringList ArgumentNames(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i) args << DecodeName(QByteArray(argv[i]));
    return args;
}

QString AbsoluteName(const QString& name)
{
    if (name.startsWith(u'/')) return QDir::cleanPath(name);
    // When getcwd fails, for instance on a working folder longer than this buffer, the name is
    // only cleaned and stays relative.
    QByteArray cwd(PATH_MAX, '\0');
    if (!::getcwd(cwd.data(), size_t(cwd.size()))) return QDir::cleanPath(name);
    // cleanPath folds "." and ".." as text, so folder "/home/a" and name "../b" give "/home/b".
    return QDir::cleanPath(DecodeName(QByteArray(cwd.constData())) + u'/' + name);
}

}   // namespace platform::app
