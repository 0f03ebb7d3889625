// Conversion between the binary component stream and its text form.
#include "platform/vcl/ObjectText.h"

#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/Exceptions.h"
#include "platform/vcl/Filer.h"

namespace {

// Applies in both directions, counted from 0 at the root. Nested objects and nested values both
// add to it, so deeply nested input ends in an exception rather than an exhausted stack.
constexpr int kMaxDepth = 200;
constexpr std::size_t kStringWrap = 64;  // code units per text line of a long string
constexpr std::size_t kBinaryWrap = 32;  // bytes per text line of a binary value

bool IsNameChar(char16_t c, bool first) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80) return true;
  return !first && ((c >= u'0' && c <= u'9') || c == u'.');
}

// Names are checked before they enter the text because the text has no quoting for them: one with
// a space or line break would be read back as several tokens.
bool IsName(std::u16string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!IsNameChar(s[i], i == 0)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Binary -> text

class TextWriter {
 public:
  // Reading starts at the reader's current position, so the signature must already have been
  // consumed.
  explicit TextWriter(TReader& reader) : R(reader) {}

  // Reads one object in stream order: prefix, class, name, a list of properties, a list of child
  // objects. Each list has its own end marker, which must be consumed before what follows can be
  // read. The text puts the name before the class, as in "object Button1: TButton".
  void Object(int indent, int depth) {
    if (depth > kMaxDepth) throw EReadError("Component stream nested too deeply");
    std::int32_t pos = 0;
    const std::uint8_t flags = R.ReadPrefix(pos);
    const String cls = R.ReadStr();
    const String name = R.ReadStr();
    if (!IsName(cls) || (!name.empty() && !IsName(name))) throw EReadError("Invalid name in the component stream");
    Indent(indent);
    // The text has room for one keyword, so inherited wins if both flags are set.
    Out += (flags & ffInherited) ? "inherited " : (flags & ffInline) ? "inline " : "object ";
    if (!name.empty()) Out += StringToUtf8(name) + ": ";
    Out += StringToUtf8(cls);
    if (flags & ffChildPos) Out += " [" + std::to_string(pos) + "]";
    Out += '\n';
    while (!R.EndOfList()) Property(indent + 2, depth);
    R.ReadListEnd();
    while (!R.EndOfList()) Object(indent + 2, depth + 1);
    R.ReadListEnd();
    Indent(indent);
    Out += "end\n";
  }

  // Complete only once the outermost Object has returned; after an exception it holds a partial
  // text.
  std::string Out;

 private:
  void Indent(int n) { Out.append(static_cast<std::size_t>(n), ' '); }

  void Property(int indent, int depth) {
    const String name = R.ReadStr();
    if (!IsName(name)) throw EReadError("Invalid property name in the component stream");
    Indent(indent);
    Out += StringToUtf8(name) + " = ";
    Value(indent, depth + 1);
    Out += '\n';
  }

  // NextValue only looks at the type. The typed Read calls get the value with its marker still
  // unread, whereas the currency, set and collection cases consume the marker with ReadValue and
  // then read the contents piece by piece.
  void Value(int indent, int depth) {
    if (depth > kMaxDepth) throw EReadError("Component stream nested too deeply");
    const TValueType t = R.NextValue();
    switch (t) {
      case TValueType::vaList: {
        R.ReadListBegin();
        Out += '(';
        bool any = false;
        while (!R.EndOfList()) {
          Out += '\n';
          Indent(indent + 2);
          Value(indent + 2, depth + 1);
          any = true;
        }
        R.ReadListEnd();
        (void)any;
        Out += ')';
        return;
      }
      case TValueType::vaInt8: case TValueType::vaInt16: case TValueType::vaInt32: case TValueType::vaInt64:
        // Every integer width becomes the same plain decimal, so the text does not record the
        // stored width.
        Out += std::to_string(R.ReadInt64());
        return;
      // 21, 17 and 9 significant digits are enough for an 80-bit extended, a double and a single
      // to survive the trip through decimal. The suffix tells Parser::Number which type to write
      // back; none means extended.
      case TValueType::vaExtended: return Float(R.ReadFloat(), 21, "");
      case TValueType::vaDouble: return Float(R.ReadFloat(), 17, "f");
      case TValueType::vaDate: return Float(R.ReadFloat(), 17, "d");
      case TValueType::vaSingle: return Float(R.ReadFloat(), 9, "s");
      case TValueType::vaCurrency: {
        R.ReadValue();
        std::uint8_t raw[8];
        R.Stream().ReadBuffer(raw, 8);
        std::int64_t v = 0;
        // The lowest byte comes first in the stream, so the loop starts at the last one. The shift
        // is done unsigned so that bits reaching the sign position do not overflow.
        for (int i = 7; i >= 0; --i) v = static_cast<std::int64_t>((static_cast<std::uint64_t>(v) << 8) | raw[i]);
        const bool neg = v < 0;
        // Negating in unsigned arithmetic gives even the lowest 64-bit value a magnitude. The
        // stored number is scaled by 10000: -12345 becomes -1.2345c, and 5 becomes 0.0005c because
        // %04 keeps the leading zeros.
        const std::uint64_t a = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        char buf[48];
        std::snprintf(buf, sizeof buf, "%s%llu.%04lluc", neg ? "-" : "", static_cast<unsigned long long>(a / 10000),
                      static_cast<unsigned long long>(a % 10000));
        Out += buf;
        return;
      }
      case TValueType::vaString: case TValueType::vaLString: case TValueType::vaUTF8String: case TValueType::vaWString:
        return Str(R.ReadString(), indent);
      case TValueType::vaIdent: case TValueType::vaFalse: case TValueType::vaTrue: case TValueType::vaNil: case TValueType::vaNull: {
        const String id = R.ReadIdent();
        if (!IsName(id)) throw EReadError("Invalid identifier in the component stream");
        Out += StringToUtf8(id);
        return;
      }
      case TValueType::vaBinary: {
        const std::vector<std::uint8_t> bytes = R.ReadBinary();
        Out += '{';
        static const char* hex = "0123456789ABCDEF";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          // A break comes before bytes 0, 32, 64 and so on, so 40 bytes give one full line and one
          // of 8. Parser::Binary skips this white space.
          if (i % kBinaryWrap == 0) {
            Out += '\n';
            Indent(indent + 2);
          }
          Out += hex[bytes[i] >> 4];
          Out += hex[bytes[i] & 15];
        }
        Out += '}';
        return;
      }
      case TValueType::vaSet: {
        R.ReadValue();
        Out += '[';
        bool first = true;
        // A set carries no count: its element names follow one another until an empty string ends
        // them.
        for (String e = R.ReadStr(); !e.empty(); e = R.ReadStr()) {
          if (!IsName(e)) throw EReadError("Invalid set element in the component stream");
          if (!first) Out += ", ";
          Out += StringToUtf8(e);
          first = false;
        }
        Out += ']';
        return;
      }
      case TValueType::vaCollection: {
        // Each item may start with an integer, shown as [n], followed by a property list with its
        // own begin and end markers. One more end marker after the last item closes the collection
        // itself.
        R.ReadValue();
        Out += '<';
        while (!R.EndOfList()) {
          Out += '\n';
          Indent(indent + 2);
          Out += "item";
          const TValueType n = R.NextValue();
          if (n == TValueType::vaInt8 || n == TValueType::vaInt16 || n == TValueType::vaInt32)
            Out += " [" + std::to_string(R.ReadInt64()) + "]";
          Out += '\n';
          R.ReadListBegin();
          while (!R.EndOfList()) Property(indent + 4, depth + 1);
          R.ReadListEnd();
          Indent(indent + 2);
          Out += "end";
        }
        R.ReadListEnd();
        Out += '>';
        return;
      }
    }
  }

  void Float(long double v, int digits, const char* suffix) {
    // These would print as inf or nan, which the parser would take for names instead of numbers.
    if (!std::isfinite(v)) throw EReadError("A non-finite number has no text form");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*Lg", digits, v);
    std::string s = buf;
    // %Lg leaves out the point for whole values, so 3 prints as "3". Without the added ".0" an
    // unsuffixed value would be read back as an integer.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    Out += s + suffix;
  }

  // Printable ASCII goes inside quotes with the quote itself doubled; any other code unit is
  // written outside them as # and its decimal code. The characters a, quote, b, line feed become
  // 'a''b'#10.
  void Str(const String& s, int indent) {
    // The loop below emits nothing for an empty string, which would leave the property without a
    // value.
    if (s.empty()) {
      Out += "''";
      return;
    }
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // An open quote is closed before the break because the parser does not let a quoted run
      // cross a line end. The plus sign is what makes it join the pieces again.
      if (i > 0 && i % kStringWrap == 0) {
        if (quoted) Out += '\'';
        quoted = false;
        Out += " +\n";
        Indent(indent + 2);
      }
      const char16_t c = s[i];
      if (c >= 0x20 && c <= 0x7E) {
        if (!quoted) Out += '\'';
        quoted = true;
        Out += static_cast<char>(c);
        if (c == u'\'') Out += '\'';
      } else {
        if (quoted) Out += '\'';
        quoted = false;
        Out += '#' + std::to_string(static_cast<unsigned>(c));
      }
    }
    if (quoted) Out += '\'';
  }

  TReader& R;
};

// ---------------------------------------------------------------------------------------------
// Text -> binary

enum class Tok { End, Name, Integer, Float, String, Symbol };

// Recursive descent with one token of look-ahead. Next leaves the token kind in T, its content in
// Text, StrValue or IntMagnitude, and P just past it. Object, Property and Value begin on their
// first token and finish with the token after their last one loaded. Output goes to the writer as
// soon as it is recognised, so after an error the caller must discard what was written.
class Parser {
 public:
  // S is only a view: the text must outlive the parser and stay unchanged. The first token is
  // loaded here, so Object can test it at once.
  Parser(std::string_view text, TWriter& writer) : S(text), W(writer) { Next(); }

  void Object(int depth) {
    if (depth > kMaxDepth) Error("objects nested too deeply");
    std::uint8_t flags = 0;
    if (IsKeyword("inherited")) flags = ffInherited;
    else if (IsKeyword("inline")) flags = ffInline;
    else if (!IsKeyword("object")) Error("'object' expected");
    Next();
    // Held back because only a following colon tells whether this is the object's name or its
    // class, and the stream wants the class first.
    String first = ExpectName();
    String name, cls;
    if (IsSymbol(':')) {
      Next();
      name = first;
      cls = ExpectName();
    } else {
      cls = first;
    }
    std::int64_t pos = 0;
    if (IsSymbol('[')) {
      Next();
      pos = ExpectInteger();
      ExpectSymbol(']');
      flags |= ffChildPos;
    }
    // An object without flags gets no prefix byte at all. Otherwise the upper four bits are ones
    // and the flags lie below them, with the position following only for ffChildPos.
    if (flags) {
      const std::uint8_t prefix = 0xF0 | flags;
      W.WriteRawBytes(&prefix, 1);
      if (flags & ffChildPos) W.WriteInteger(pos);
    }
    W.WriteStr(cls);
    W.WriteStr(name);
    while (!IsKeyword("end") && !IsKeyword("object") && !IsKeyword("inherited") && !IsKeyword("inline")) Property(depth);
    // Ends the property list. Properties must all precede nested objects, because the next loop
    // accepts only objects up to "end". The second marker closes the child list and is written
    // even when there are no children.
    W.WriteListEnd();
    while (!IsKeyword("end")) Object(depth + 1);
    W.WriteListEnd();
    Next();
  }

  void ExpectEnd() {
    if (T != Tok::End) Error("end of text expected");
  }

 private:
  [[noreturn]] void Error(const std::string& what) const {
    throw EParserError("Line " + std::to_string(Line) + ": " + what);
  }

  // Only the token is folded to lower case, so kw itself must be passed in lower case.
  bool IsKeyword(const char* kw) const {
    if (T != Tok::Name) return false;
    const std::size_t n = std::strlen(kw);
    if (Text.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(Text[i])) != kw[i]) return false;
    return true;
  }
  bool IsSymbol(char c) const { return T == Tok::Symbol && Text.size() == 1 && Text[0] == c; }
  void ExpectSymbol(char c) {
    if (!IsSymbol(c)) Error(std::string("'") + c + "' expected");
    Next();
  }
  String ExpectName() {
    if (T != Tok::Name) Error("identifier expected");
    // The limit counts UTF-8 bytes, not characters.
    if (Text.size() > 255 || !IsValidUtf8(Text)) Error("name too long or not UTF-8");
    String n = Utf8ToString(Text);
    Next();
    return n;
  }
  std::int64_t ExpectInteger() {
    bool neg = false;
    if (IsSymbol('-')) {
      neg = true;
      Next();
    }
    if (T != Tok::Integer) Error("integer expected");
    const std::int64_t v = SignedValue(neg);
    Next();
    return v;
  }
  // The integer just read with its sign. Decimal numbers must fit 64 bits signed (down to
  // -9223372036854775808); hexadecimal ones are bit patterns, so $FFFFFFFFFFFFFFFF is -1.
  std::int64_t SignedValue(bool neg) const {
    constexpr std::uint64_t kMin = std::uint64_t{1} << 63;
    if (!IntHex && (neg ? IntMagnitude > kMin : IntMagnitude >= kMin)) Error("integer out of range");
    // The unsigned negation turns a magnitude of 9223372036854775808 into the lowest 64-bit value
    // without signed overflow.
    return static_cast<std::int64_t>(neg ? 0 - IntMagnitude : IntMagnitude);
  }

  void Property(int depth) {
    const String name = ExpectName();
    ExpectSymbol('=');
    W.WriteStr(name);
    Value(depth + 1, false);
  }

  // The first token decides the type of the value. List elements need no separator between them,
  // so each one is parsed until its own grammar ends.
  void Value(int depth, bool inList) {
    if (depth > kMaxDepth) Error("values nested too deeply");
    if (IsSymbol('(')) {
      Next();
      W.WriteListBegin();
      while (!IsSymbol(')')) {
        if (T == Tok::End) Error("')' expected");
        Value(depth + 1, true);
      }
      Next();
      W.WriteListEnd();
    } else if (IsSymbol('[')) {
      Next();
      W.WriteValue(TValueType::vaSet);
      if (!IsSymbol(']')) {
        for (;;) {
          W.WriteStr(ExpectName());
          if (IsSymbol(']')) break;
          ExpectSymbol(',');
        }
      }
      Next();
      // The empty string ends the set and is needed even when it has no elements.
      W.WriteStr(u"");
    } else if (IsSymbol('<')) {
      Next();
      W.WriteValue(TValueType::vaCollection);
      while (!IsSymbol('>')) {
        if (!IsKeyword("item")) Error("'item' expected");
        Next();
        if (IsSymbol('[')) {
          Next();
          // The number goes before the list marker, where TextWriter::Value looks for it.
          W.WriteInteger(ExpectInteger());
          ExpectSymbol(']');
        }
        W.WriteListBegin();
        while (!IsKeyword("end")) Property(depth + 1);
        Next();
        W.WriteListEnd();
      }
      Next();
      W.WriteListEnd();
    } else if (IsSymbol('{')) {
      Binary();
    } else if (T == Tok::String) {
      String s = StrValue;
      Next();
      // Rejoins the pieces that TextWriter::Str wrapped. Without a plus sign, a second string
      // inside a list is a separate element.
      while (IsSymbol('+')) {
        Next();
        if (T != Tok::String) Error("string expected after '+'");
        s += StrValue;
        Next();
      }
      W.WriteString(s);
    } else if (T == Tok::Integer || T == Tok::Float || IsSymbol('-')) {
      Number();
    } else if (T == Tok::Name) {
      if (inList && Text == "Null") Error("Null cannot stand in a list");
      // Identifiers of this format are case-insensitive: these three have value types of their own.
      if (IsKeyword("true") || IsKeyword("false") || IsKeyword("nil")) {
        // Written in one fixed spelling whatever the case in the text: TRUE becomes True.
        W.WriteIdent(IsKeyword("true") ? u"True" : IsKeyword("false") ? u"False" : u"nil");
        Next();
        return;
      }
      W.WriteIdent(ExpectName());
    } else {
      Error("value expected");
    }
  }

  void Number() {
    bool neg = false;
    if (IsSymbol('-')) {
      neg = true;
      Next();
    }
    if (T == Tok::Integer) {
      // The value must be taken before Next, which may overwrite IntMagnitude and IntHex.
      W.WriteInteger(SignedValue(neg));
      Next();
      return;
    }
    if (T != Tok::Float) Error("number expected");
    // Copied because Next clears Text. A trailing letter other than e is the type suffix and is
    // cut off before conversion: 1.5s gives the body 1.5 and the suffix s.
    std::string body = (neg ? "-" : "") + Text;
    char suffix = 0;
    if (!body.empty() && std::isalpha(static_cast<unsigned char>(body.back())) && body.back() != 'e' && body.back() != 'E') {
      suffix = body.back();
      body.pop_back();
    }
    Next();
    switch (suffix) {
      case 0: W.WriteFloat(std::strtold(body.c_str(), nullptr)); return;
      case 'f': W.WriteDouble(std::strtod(body.c_str(), nullptr)); return;
      case 'd': {
        W.WriteValue(TValueType::vaDate);
        const double d = std::strtod(body.c_str(), nullptr);
        std::uint64_t bits;
        // Takes the bit pattern as an integer so that shifting can send the lowest byte first,
        // whatever the byte order of the host.
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; ++i) Raw(static_cast<std::uint8_t>(bits >> (8 * i)));
        return;
      }
      case 's': {
        W.WriteValue(TValueType::vaSingle);
        const float f = std::strtof(body.c_str(), nullptr);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i) Raw(static_cast<std::uint8_t>(bits >> (8 * i)));
        return;
      }
      case 'c': {
        W.WriteValue(TValueType::vaCurrency);
        const std::int64_t v = ParseCurrency(body);
        for (int i = 0; i < 8; ++i) Raw(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
        return;
      }
      default: Error("unknown number suffix");
    }
  }

  // Currency is a scaled integer: parse it exactly instead of through a float.
  std::int64_t ParseCurrency(const std::string& s) {
    std::size_t i = 0;
    const bool neg = !s.empty() && s[0] == '-';
    if (neg) ++i;
    std::uint64_t whole = 0, frac = 0;
    int fracDigits = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
      if (whole > UINT64_MAX / 100000) Error("currency value out of range");
      whole = whole * 10 + static_cast<unsigned>(s[i] - '0');
    }
    if (i < s.size() && s[i] == '.') ++i;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
      if (fracDigits < 4) frac = frac * 10 + static_cast<unsigned>(s[i] - '0'), ++fracDigits;
    if (i != s.size()) Error("malformed currency value");
    while (fracDigits < 4) frac *= 10, ++fracDigits;
    // Shorter fractions have been padded to four digits by now: 12.5 gives 12 * 10000 + 5000 =
    // 125000.
    const std::uint64_t a = whole * 10000 + frac;
    // The negative range reaches one further than the positive one, hence the extra 1.
    if (a > static_cast<std::uint64_t>(INT64_MAX) + (neg ? 1 : 0)) Error("currency value out of range");
    return neg ? static_cast<std::int64_t>(0 - a) : static_cast<std::int64_t>(a);
  }

  void Raw(std::uint8_t b) { W.WriteRawBytes(&b, 1); }

  void Binary() {
    // The token after '{' is not read with Next(): hex digits are read raw up to '}'.
    std::vector<std::uint8_t> bytes;
    // The high half of the current byte, or -1 when none is pending. In 4A the 4 waits here until
    // the A completes 4 * 16 + 10 = 74. White space may fall between the two digits.
    int nibble = -1;
    for (;; ++P) {
      if (P >= S.size()) Error("'}' expected");
      const char c = S[P];
      if (c == '}') break;
      // This loop bypasses Next, so it must count lines itself to keep later error messages
      // correct.
      if (c == '\n') ++Line;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      int v;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else Error("hexadecimal digit expected");
      if (nibble < 0) {
        nibble = v;
      } else {
        bytes.push_back(static_cast<std::uint8_t>(nibble * 16 + v));
        nibble = -1;
      }
    }
    if (nibble >= 0) Error("odd number of hexadecimal digits");
    // Steps over the closing brace before normal token reading resumes.
    ++P;
    W.WriteBinary(bytes.data(), bytes.size());
    Next();
  }

  void Next() {
    while (P < S.size() && (S[P] == ' ' || S[P] == '\t' || S[P] == '\r' || S[P] == '\n')) {
      if (S[P] == '\n') ++Line;
      ++P;
    }
    // Stays empty for strings and hexadecimal integers, whose values are in StrValue and
    // IntMagnitude.
    Text.clear();
    if (P >= S.size()) {
      T = Tok::End;
      return;
    }
    const auto c = static_cast<unsigned char>(S[P]);
    if (std::isalpha(c) || c == '_' || c >= 0x80) {
      const std::size_t b = P;
      while (P < S.size()) {
        const auto d = static_cast<unsigned char>(S[P]);
        if (!(std::isalnum(d) || d == '_' || d == '.' || d >= 0x80)) break;
        ++P;
      }
      Text.assign(S.substr(b, P - b));
      T = Tok::Name;
      return;
    }
    if (std::isdigit(c) || c == '$') {
      ReadNumber();
      return;
    }
    if (c == '\'' || c == '#') {
      ReadString();
      return;
    }
    // Any other character becomes a symbol of its own; one that has no meaning is reported by the
    // parse method that meets it.
    Text.assign(1, static_cast<char>(c));
    ++P;
    T = Tok::Symbol;
  }

  void ReadNumber() {
    const std::size_t b = P;
    if (S[P] == '$') {
      ++P;
      std::uint64_t v = 0;
      int digits = 0;
      while (P < S.size() && std::isxdigit(static_cast<unsigned char>(S[P]))) {
        // Sixteen digits fill exactly 64 bits, so the sum below cannot overflow.
        if (++digits > 16) Error("hexadecimal number too long");
        const char d = S[P++];
        v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (std::tolower(d) - 'a' + 10));
      }
      if (digits == 0) Error("hexadecimal digit expected");
      IntMagnitude = v;
      IntHex = true;
      T = Tok::Integer;
      return;
    }
    bool isFloat = false;
    while (P < S.size()) {
      const char d = S[P];
      if (std::isdigit(static_cast<unsigned char>(d))) {
        ++P;
      } else if (d == '.' || d == 'e' || d == 'E') {
        isFloat = true;
        ++P;
        // A sign belongs to the number only directly after the exponent letter, as in 1e-5.
        if ((d == 'e' || d == 'E') && P < S.size() && (S[P] == '+' || S[P] == '-')) ++P;
      } else {
        break;
      }
    }
    // strchr also matches the terminating zero of its list, hence the separate test for a zero
    // byte. A suffix makes even 12c a Float token.
    if (P < S.size() && std::strchr("sScCdDfF", S[P]) && S[P] != '\0') {
      isFloat = true;
      ++P;
    }
    Text.assign(S.substr(b, P - b));
    // Number compares suffixes in lower case only. E may keep its case, since the conversion
    // functions accept both.
    for (auto& ch : Text)
      if (ch == 'S' || ch == 'C' || ch == 'D' || ch == 'F') ch = static_cast<char>(std::tolower(ch));
    if (isFloat) {
      T = Tok::Float;
      return;
    }
    // Integers beyond 64 bits are not a value the stream can hold.
    errno = 0;
    const unsigned long long v = std::strtoull(Text.c_str(), nullptr, 10);
    // One more than the largest positive value is let through because the minus sign is a separate
    // token; SignedValue decides once the sign is known.
    if (errno == ERANGE || v > static_cast<unsigned long long>(INT64_MAX) + 1ull) Error("integer out of range");
    IntMagnitude = v;
    IntHex = false;
    T = Tok::Integer;
  }

  // Adjacent quoted runs and # codes form one token: 'ab'#13#10'cd' gives six code units. White
  // space between them ends the token.
  void ReadString() {
    StrValue.clear();
    while (P < S.size() && (S[P] == '\'' || S[P] == '#')) {
      if (S[P] == '\'') {
        ++P;
        std::string run;
        for (;;) {
          if (P >= S.size() || S[P] == '\n') Error("unterminated string");
          if (S[P] == '\'') {
            // A doubled quote stands for one quote character and does not close the run.
            if (P + 1 < S.size() && S[P + 1] == '\'') {
              run += '\'';
              P += 2;
              continue;
            }
            ++P;
            break;
          }
          run += S[P++];
        }
        // Converted as a whole run because one character may take several UTF-8 bytes.
        StrValue += Utf8ToString(run);
      } else {
        ++P;
        std::uint32_t v = 0;
        int digits = 0;
        if (P < S.size() && S[P] == '$') {
          ++P;
          while (P < S.size() && std::isxdigit(static_cast<unsigned char>(S[P]))) {
            const char d = S[P++];
            v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (std::tolower(d) - 'a' + 10));
            if (++digits > 4) Error("character code out of range");
          }
        } else {
          while (P < S.size() && std::isdigit(static_cast<unsigned char>(S[P]))) {
            v = v * 10 + static_cast<unsigned>(S[P++] - '0');
            // Five digits can reach 99999, so the value is tested as well as the length.
            if (++digits > 5 || v > 0xFFFF) Error("character code out of range");
          }
        }
        if (digits == 0) Error("character code expected after '#'");
        // Each code is one UTF-16 unit, so a character above 0xFFFF needs two of them.
        StrValue.push_back(static_cast<char16_t>(v));
      }
    }
    T = Tok::String;
  }

  std::string_view S;
  TWriter& W;
  std::size_t P = 0;
  int Line = 1;
  Tok T = Tok::End;
  std::string Text;
  String StrValue;
  std::uint64_t IntMagnitude = 0;  // of the last integer, without its sign
  bool IntHex = false;
};

}  // namespace

// The text is built in full before the only write, so malformed input raises with output
// untouched.
void ObjectBinaryToText(TStream& input, TStream& output) {
  TReader reader(input);
  reader.ReadSignature();
  TextWriter w(reader);
  w.Object(0, 0);
  output.WriteBuffer(w.Out.data(), w.Out.size());
}

void ObjectTextToBinary(TStream& input, TStream& output) {
  // Takes everything left in the input, which must hold a single object: ExpectEnd rejects any
  // token after it.
  std::string text(static_cast<std::size_t>(input.Remaining()), '\0');
  input.ReadBuffer(text.data(), text.size());
  // Editors put a byte-order mark before UTF-8 text.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  // Collects the result in memory so that a syntax error leaves output untouched.
  TMemoryStream binary;
  {
    TWriter writer(binary);
    writer.WriteSignature();
    Parser p(text, writer);
    p.Object(0);
    p.ExpectEnd();
    // Moves what the writer still buffers into binary before its bytes are copied to output.
    writer.FlushBuffer();
  }
  output.WriteBuffer(binary.Memory(), binary.Bytes().size());
}

std::string ComponentBinaryToText(const std::vector<std::uint8_t>& binary) {
  TMemoryStream in(binary), out;
  ObjectBinaryToText(in, out);
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

// Expects UTF-8 text, with or without a byte-order mark; syntax errors arrive as EParserError with
// the line number.
std::vector<std::uint8_t> ComponentTextToBinary(std::string_view text) {
  TMemoryStream in(std::vector<std::uint8_t>(text.begin(), text.end())), out;
  ObjectTextToBinary(in, out);
  return out.Bytes();
}
