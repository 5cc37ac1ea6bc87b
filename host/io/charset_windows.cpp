// Bytes 0x80..0xFF of a named character set, through the code pages of Windows.
#include <windows.h>

#include <cctype>
#include <cstring>

#include "os.h"

namespace wp4conv::os {
namespace {

// The names iconv knows each set by, and its code page. Only sets whose code page gives every
// byte the same character as iconv's table are here, so that both builds write the same text.
constexpr struct {
  const char* name;
  UINT codePage;
} kCharsets[] = {
    {"CP437", 437},         {"IBM437", 437},        {"437", 437},           {"CP737", 737},
    {"CP775", 775},         {"IBM775", 775},        {"CP850", 850},         {"IBM850", 850},
    {"850", 850},           {"CP852", 852},         {"IBM852", 852},        {"852", 852},
    {"CP855", 855},         {"IBM855", 855},        {"855", 855},           {"CP857", 857},
    {"IBM857", 857},        {"857", 857},           {"CP860", 860},         {"IBM860", 860},
    {"860", 860},           {"CP861", 861},         {"IBM861", 861},        {"861", 861},
    {"CP862", 862},         {"IBM862", 862},        {"862", 862},           {"CP863", 863},
    {"IBM863", 863},        {"863", 863},           {"CP864", 864},         {"IBM864", 864},
    {"864", 864},           {"CP865", 865},         {"IBM865", 865},        {"865", 865},
    {"CP866", 866},         {"IBM866", 866},        {"866", 866},           {"CP869", 869},
    {"IBM869", 869},        {"869", 869},           {"CP874", 874},         {"WINDOWS-874", 874},
    {"IBM874", 874},        {"874", 874},           {"CP1250", 1250},       {"WINDOWS-1250", 1250},
    {"CP1251", 1251},       {"WINDOWS-1251", 1251}, {"CP1252", 1252},       {"WINDOWS-1252", 1252},
    {"CP1253", 1253},       {"WINDOWS-1253", 1253}, {"CP1254", 1254},       {"WINDOWS-1254", 1254},
    {"CP1256", 1256},       {"WINDOWS-1256", 1256}, {"CP1257", 1257},       {"WINDOWS-1257", 1257},
    {"ISO-8859-1", 28591},  {"ISO8859-1", 28591},   {"ISO_8859-1", 28591},  {"LATIN1", 28591},
    {"L1", 28591},          {"ISO-8859-2", 28592},  {"ISO8859-2", 28592},   {"ISO_8859-2", 28592},
    {"LATIN2", 28592},      {"ISO-8859-3", 28593},  {"ISO8859-3", 28593},   {"ISO_8859-3", 28593},
    {"LATIN3", 28593},      {"ISO-8859-4", 28594},  {"ISO8859-4", 28594},   {"ISO_8859-4", 28594},
    {"LATIN4", 28594},      {"ISO-8859-5", 28595},  {"ISO8859-5", 28595},   {"ISO_8859-5", 28595},
    {"ISO-8859-6", 28596},  {"ISO8859-6", 28596},   {"ISO_8859-6", 28596},  {"ISO-8859-9", 28599},
    {"ISO8859-9", 28599},   {"ISO_8859-9", 28599},  {"LATIN5", 28599},      {"ISO-8859-13", 28603},
    {"ISO8859-13", 28603},  {"LATIN7", 28603},      {"ISO-8859-15", 28605}, {"ISO8859-15", 28605},
    {"ISO_8859-15", 28605}, {"LATIN-9", 28605},     {"LATIN9", 28605},      {"KOI8-R", 20866},
};

bool SameName(const char* known, const std::string& asked) {
  if (std::strlen(known) != asked.size()) return false;
  for (size_t i = 0; i < asked.size(); ++i)
    if (known[i] != std::toupper(static_cast<unsigned char>(asked[i]))) return false;
  return true;
}

// The ISO 8859 sets have the C1 controls at 0x80..0x9F; in the others a byte the code page
// turns into a C1 control is one the set leaves undefined.
bool HasC1Controls(UINT codePage) { return codePage >= 28591 && codePage <= 28605; }

}  // namespace

bool DecodeHighHalf(const std::string& charset, std::array<char32_t, 128>& codePoints,
                    std::string& error) {
  UINT codePage = 0;
  for (const auto& known : kCharsets)
    if (SameName(known.name, charset)) codePage = known.codePage;
  if (codePage == 0) {
    error = "unknown character set '" + charset + "'";
    return false;
  }
  for (size_t i = 0; i < codePoints.size(); ++i) {
    const char in = static_cast<char>(0x80 + i);
    wchar_t out[2];
    const int produced = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
    const bool c1 = produced == 1 && out[0] >= 0x80 && out[0] <= 0x9F;
    codePoints[i] = produced == 1 && (!c1 || HasC1Controls(codePage))
                        ? static_cast<char32_t>(out[0])
                        : U'\uFFFD';
  }
  return true;
}

}  // namespace wp4conv::os
