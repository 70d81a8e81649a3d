// Nothing half-written: a read error is told from the end of the control
// program, the CLS file takes its name only whole, and an interrupt removes
// the unfinished file and hands the signal on to what was there before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/interrupt.h"
#include "platform/text_file.h"
#include "tests/unit/memory_file.h"

namespace ranvek {
namespace {

namespace fs = std::filesystem;

// A stream that gives `text` and then fails as a failing disk does.
std::FILE* failingAfter(std::string_view text) {
  struct Source {
    std::string text;
    std::size_t at = 0;
  };
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
    auto* source = static_cast<Source*>(cookie);
    if (source->at == source->text.size()) {
      errno = EIO;
      return -1;
    }
    const std::size_t n = std::min(size, source->text.size() - source->at);
    source->text.copy(buffer, n, source->at);
    source->at += n;
    return static_cast<ssize_t>(n);
  };
  io.close = [](void* cookie) {
    delete static_cast<Source*>(cookie);
    return 0;
  };
  return fopencookie(new Source{std::string(text)}, "r", io);
}

TEST(TextInput, ReadErrorIsNotTheEnd) {
  std::FILE* failing = failingAfter("G1 X1\nG1 X2");
  ASSERT_NE(failing, nullptr);
  test::MemoryInput whole("G1 X1\nG1 X2");
  struct Row {
    const char* name;
    std::FILE* file;
    bool failed;
  };
  for (const Row& row : {Row{"read error", failing, true}, Row{"end", whole.file(), false}}) {
    SCOPED_TRACE(row.name);
    TextInput input(row.file);
    std::array<char, 100> line{};
    EXPECT_EQ(input.readLine(line.data(), 98), 6u);
    EXPECT_EQ(input.readLine(line.data(), 98), 5u);
    EXPECT_EQ(input.readLine(line.data(), 98), 0u);
    EXPECT_EQ(input.failed(), row.failed);
  }
  std::fclose(failing);
}

// A scratch folder, removed with everything in it.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "ranvek-atomic-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~Folder() { fs::remove_all(path_); }
  fs::path operator/(const char* name) const { return fs::path(path_) / name; }
  const fs::path& path() const { return path_; }

  // Every name below the folder, links as links.
  std::set<std::string> names() const {
    std::set<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
      all.insert(entry.path().lexically_relative(path_).string());
    }
    return all;
  }

 private:
  fs::path path_;
};

void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

constexpr std::string_view kEarlier = "an earlier result\r\nEND-OF-PATH";
constexpr std::string_view kNew = "FROM/0.0000,0.0000,100.0000\r\nEND-OF-PATH";

TEST(AtomicFile, TheNameKeepsWhatItHeldUntilTheCommit) {
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "an earlier file" : "no earlier file");
    Folder folder;
    if (earlier) write(folder / "DET.cls", kEarlier);
    const std::set<std::string> before = folder.names();
    for (const bool commit : {false, true}) {
      AtomicFile file;
      std::FILE* stream = file.open((folder / "DET.cls").c_str());
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(std::fwrite(kNew.data(), 1, kNew.size(), stream), kNew.size());
      ASSERT_TRUE(file.sync());
      EXPECT_EQ(fs::exists(folder / "DET.cls"), earlier);
      if (earlier) {
        EXPECT_EQ(read(folder / "DET.cls"), kEarlier);
      }
      if (!commit) {
        file.discard();
        EXPECT_EQ(folder.names(), before);
        if (earlier) {
        EXPECT_EQ(read(folder / "DET.cls"), kEarlier);
      }
        continue;
      }
      ASSERT_TRUE(file.commit());
      EXPECT_EQ(folder.names(), std::set<std::string>{"DET.cls"});
      EXPECT_EQ(read(folder / "DET.cls"), kNew);
    }
  }
}

// A file of several MiB goes to the disk in steps while it is written; the
// steps end with the file, whether it takes the name or is thrown away midway,
// and the earlier file is replaced whole.
TEST(AtomicFile, ALargeFileWrittenInSteps) {
  std::string large;
  for (int i = 0; large.size() < (3u << 20) + 17; ++i) {
    large += "GOTO/" + std::to_string(i) + ".0000,1.0000,2.0000\r\n";
  }
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "discarded midway");
    Folder folder;
    write(folder / "DET.cls", kEarlier);
    AtomicFile file;
    std::FILE* stream = file.open((folder / "DET.cls").c_str());
    ASSERT_NE(stream, nullptr);
    TextOutput output(stream);
    const std::size_t end = commit ? large.size() : large.size() / 2;
    for (std::size_t at = 0; at < end; at += 1000) {
      output.write(std::string_view(large).substr(at, std::min<std::size_t>(1000, end - at)));
    }
    ASSERT_TRUE(output.flush());
    if (!commit) {
      file.discard();
      EXPECT_EQ(folder.names(), std::set<std::string>{"DET.cls"});
      EXPECT_EQ(read(folder / "DET.cls"), kEarlier);
      continue;
    }
    ASSERT_TRUE(file.sync());
    ASSERT_TRUE(file.commit());
    file.letGoOfPrevious();
    EXPECT_EQ(folder.names(), std::set<std::string>{"DET.cls"});
    EXPECT_EQ(read(folder / "DET.cls"), large);
  }
}

// A link stays a link to the file that takes the content; another hard link
// keeps the earlier content; the mode stays.
TEST(AtomicFile, ReplacesWhatALinkPointsAt) {
  Folder folder;
  fs::create_directory(folder / "out");
  write(folder / "out/DET.cls", kEarlier);
  ASSERT_EQ(chmod((folder / "out/DET.cls").c_str(), 0640), 0);
  fs::create_symlink("out/DET.cls", folder / "DET.cls");
  fs::create_hard_link(folder / "out/DET.cls", folder / "out/OTHER.cls");

  AtomicFile file;
  std::FILE* stream = file.open((folder / "DET.cls").c_str());
  ASSERT_NE(stream, nullptr);
  std::fwrite(kNew.data(), 1, kNew.size(), stream);
  ASSERT_TRUE(file.sync());
  ASSERT_TRUE(file.commit());

  EXPECT_EQ(folder.names(), (std::set<std::string>{"DET.cls", "out", "out/DET.cls", "out/OTHER.cls"}));
  ASSERT_TRUE(fs::is_symlink(folder / "DET.cls"));
  EXPECT_EQ(fs::read_symlink(folder / "DET.cls"), "out/DET.cls");
  EXPECT_EQ(read(folder / "out/DET.cls"), kNew);
  EXPECT_EQ(read(folder / "out/OTHER.cls"), kEarlier);
  struct stat status {};
  ASSERT_EQ(stat((folder / "out/DET.cls").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Whether every byte of a letter beyond ASCII in `name` stands with its
// partner (the names here hold two-byte letters only).
bool wholeTwoByteLetters(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) continue;
    if (byte < 0xC0 || i + 1 == name.size() || (static_cast<unsigned char>(name[i + 1]) & 0xC0) != 0x80) return false;
    ++i;
  }
  return true;
}

// What may lie where the temporary file would go does not keep the name from
// its new file: a temporary name an earlier run with the same process id left
// behind (it stays as it is), and a target whose name is near the longest a
// folder takes, reached by a link (its temporary name is shortened, never
// cutting a letter).
TEST(AtomicFile, TakesTheNameWhateverLiesBesideIt) {
  const std::string leftover = "DET.cls." + std::to_string(getpid()) + "-0.tmp";
  std::string cyrillic;
  for (int i = 0; i < 123; ++i) cyrillic += "\xd0\x94";  // "Д" in UTF-8
  const struct Row {
    const char* name;
    std::string target;  // what DET.cls denotes: itself, or a file it links to
    std::string other;   // a file that lies beside it
  } rows[] = {
      {"a leftover temporary name of this process id", "DET.cls", leftover},
      {"a linked name of 250 Latin letters", std::string(246, 'A') + ".cls", ""},
      {"a linked name of 250 bytes of Cyrillic letters", cyrillic + ".cls", ""},
      {"a linked name of 255 bytes", std::string(251, 'B') + ".cls", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Folder folder;
    write(folder / row.target.c_str(), kEarlier);
    if (row.target != "DET.cls") fs::create_symlink(row.target, folder / "DET.cls");
    if (!row.other.empty()) write(folder / row.other.c_str(), "left by an earlier run");
    const std::set<std::string> before = folder.names();

    AtomicFile file;
    std::FILE* stream = file.open((folder / "DET.cls").c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(folder.names().size(), before.size() + 1);
    for (const std::string& name : folder.names()) {
      if (before.count(name) == 0) {
        EXPECT_TRUE(wholeTwoByteLetters(name)) << name;
      }
    }
    std::fwrite(kNew.data(), 1, kNew.size(), stream);
    ASSERT_TRUE(file.sync());
    ASSERT_TRUE(file.commit());
    EXPECT_TRUE(file.entrySynced());
    EXPECT_EQ(folder.names(), before);
    EXPECT_EQ(read(folder / row.target.c_str()), kNew);
    if (!row.other.empty()) {
      EXPECT_EQ(read(folder / row.other.c_str()), "left by an earlier run");
    }
  }
}

TEST(AtomicFile, NamesThatCannotBeWrittenAreRefusedCreatingNothing) {
  struct Row {
    const char* name;
    std::function<void(const Folder&)> make;
  };
  const Row rows[] = {
      {"a folder", [](const Folder& f) { fs::create_directory(f / "DET.cls"); }},
      {"a pipe", [](const Folder& f) { ASSERT_EQ(mkfifo((f / "DET.cls").c_str(), 0644), 0); }},
      {"a link to a device", [](const Folder& f) { fs::create_symlink("/dev/null", f / "DET.cls"); }},
      {"a dangling link", [](const Folder& f) { fs::create_symlink("none/DET.cls", f / "DET.cls"); }},
      {"a link in a loop", [](const Folder& f) { fs::create_symlink("DET.cls", f / "DET.cls"); }},
      {"a missing folder", [](const Folder&) {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Folder folder;
    row.make(folder);
    const std::set<std::string> before = folder.names();
    const fs::path name = std::string_view(row.name) == "a missing folder" ? folder / "none/DET.cls" : folder / "DET.cls";
    AtomicFile file;
    EXPECT_EQ(file.open(name.c_str()), nullptr);
    EXPECT_EQ(folder.names(), before);
  }
}

int handedOn = 0;
int restored = 0;
void countHandedOn(int) { ++handedOn; }
void countRestored() { ++restored; }

struct sigaction dispositionOf(int signal) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now;
}

// The previous handler comes back, not the default: here the test's own,
// which keeps the test process alive.
TEST(InterruptGuard, RemovesTheFileThenHandsTheSignalOn) {
  Folder folder;
  write(folder / "DET.cls.tmp", kNew);
  const std::string path = (folder / "DET.cls.tmp").string();
  struct sigaction counting {};
  counting.sa_handler = countHandedOn;
  sigemptyset(&counting.sa_mask);
  struct sigaction original {};
  ASSERT_EQ(sigaction(SIGTERM, &counting, &original), 0);
  handedOn = restored = 0;
  {
    const InterruptGuard guard;
    EXPECT_NE(dispositionOf(SIGTERM).sa_handler, countHandedOn);
    removeOnInterrupt(path.c_str());
    restoreOnInterrupt(countRestored);
    raise(SIGTERM);
    removeOnInterrupt(nullptr);
    restoreOnInterrupt(nullptr);
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(handedOn, 1);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(dispositionOf(SIGTERM).sa_handler, countHandedOn);
  }
  EXPECT_EQ(dispositionOf(SIGTERM).sa_handler, countHandedOn);
  {
    const InterruptGuard guard;
  }
  EXPECT_EQ(dispositionOf(SIGTERM).sa_handler, countHandedOn);
  sigaction(SIGTERM, &original, nullptr);
}

TEST(InterruptGuard, AnIgnoredSignalStaysIgnored) {
  Folder folder;
  write(folder / "DET.cls.tmp", kNew);
  const std::string path = (folder / "DET.cls.tmp").string();
  struct sigaction original {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &original), 0);
  {
    const InterruptGuard guard;
    removeOnInterrupt(path.c_str());
    EXPECT_EQ(dispositionOf(SIGHUP).sa_handler, SIG_IGN);
    raise(SIGHUP);
    removeOnInterrupt(nullptr);
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_EQ(dispositionOf(SIGHUP).sa_handler, SIG_IGN);
  sigaction(SIGHUP, &original, nullptr);
}

}  // namespace
}  // namespace ranvek
