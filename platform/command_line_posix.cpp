/*
 * Gives each command-line argument, and any name, as an Argument pair: its bytes as they came, for
 * the file functions, and a code page 866 form for the console. The file helpers below pass those
 * bytes straight to fopen and stat, so a name reaches the file system unchanged and only the
 * console form is converted.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/command_line.h"
#include "locale_posix.h"
#include "platform/terminal.h"
#include "platform/text_file.h"

namespace ranvek {
namespace {

// The console's form of a name in the file system's encoding (the locale's,
// UTF-8 where the locale has no Cyrillic): code page 866, '?' for what it
// cannot hold.
std::string forConsole(std::string_view name) {
  const char* const codeset = fileNameCodeset();
  // With no codeset to decode from, the console gets the bytes unchanged.
  if (codeset == nullptr) return std::string(name);
  const Terminal names(codeset);
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    if (bytes[i] < 0x80) {
      out += name[i++];
      continue;
    }
    std::size_t length = 1;
    unsigned char letter = kNoCharacter;
    Decoded decoded = names.decode({bytes + i, length}, letter);
    // A character grows one byte at a time while the decoder asks for more and bytes remain: a
    // two-byte letter gives More for one byte and Char for two, and i then moves on by 2.
    while (decoded == Decoded::More && i + length < name.size()) {
      decoded = names.decode({bytes + i, ++length}, letter);
    }
    if (decoded == Decoded::Char) {
      out += static_cast<char>(letter);
      i += length;
    } else {
      out += static_cast<char>(kNoCharacter);
      ++i;
    }
  }
  return out;
}

}  // namespace

Argument argumentFromName(std::string_view name) {
  return {std::string(name), forConsole(name)};
}

std::vector<Argument> commandLineArguments(int argc, char** argv) {
  std::vector<Argument> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(argumentFromName(argv[i]));
  return arguments;
}

bool isPathSeparator(char c) { return c == '/'; }

std::FILE* openNamedForReading(const std::string& name) { return unbuffered(std::fopen(name.c_str(), "rb")); }
std::FILE* openNamedForWriting(const std::string& name) { return unbuffered(std::fopen(name.c_str(), "wb")); }

NamedKind namedFileKind(const std::string& name) {
  struct stat status {};
  // EACCES, a folder on the way that cannot be searched, is NoAccess; any other failure, a
  // dangling link among them, is Missing.
  if (stat(name.c_str(), &status) != 0) return errno == EACCES ? NamedKind::NoAccess : NamedKind::Missing;
  if (S_ISREG(status.st_mode)) return NamedKind::Regular;
  return S_ISDIR(status.st_mode) ? NamedKind::Folder : NamedKind::Other;
}

bool sameNamedFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace ranvek
