// Files a hostile tester puts in the game's way: sizes beyond what a reader can hold, names that
// are no regular file or cannot be read, and the reproducers of faults found by fuzzing. Each
// ends in a clear report naming the file, at once and without allocating what the file claims.
#include "io/config_file.h"
#include "io/erpk_writer.h"
#include "io/file_system.h"
#include "io/image_file.h"
#include "io/input_stream.h"
#include "io/packed_archive.h"
#include "lang/archive.h"
#include "lang/core_classes.h"
#include "lang/type_info.h"
#include "testing/file_layer_test.h"

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t GIB = std::int64_t(1) << 30;

// While it lives, the address space may grow by little more than a buffer of the files'
// ordinary size: a reader that allocates what a huge file claims fails with the allocation
// report instead of its own. (The sanitizers reserve terabytes up front, so there it is off.)
class AddressSpaceLimit {
public:
    AddressSpaceLimit() {
#if !defined(__SANITIZE_ADDRESS__)
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        if (pages > 0 && getrlimit(RLIMIT_AS, &_previous) == 0) {
            struct rlimit limit = _previous;
            rlim_t wanted = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(256) * (1 << 20);
            if (limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max)
                limit.rlim_cur = wanted;
            _set = setrlimit(RLIMIT_AS, &limit) == 0;
        }
#endif
    }
    ~AddressSpaceLimit() {
        if (_set)
            setrlimit(RLIMIT_AS, &_previous);
    }

private:
    struct rlimit _previous {};
    bool _set = false;
};

// What the process has read so far through read() and its kin, from /proc/self/io; -1 where the
// system does not tell. A reader that refuses a huge file at once reads next to nothing of it,
// however fast or loaded the machine is.
std::int64_t bytesReadSoFar() {
    std::int64_t bytes = -1;
    if (FILE* io = std::fopen("/proc/self/io", "r")) {
        long long read = 0;
        if (std::fscanf(io, "rchar: %lld", &read) == 1)
            bytes = read;
        std::fclose(io);
    }
    return bytes;
}

constexpr std::int64_t READ_AT_ONCE = std::int64_t(1) << 20;

// Ends the test run when a step blocks (a named pipe opened for reading waits for a writer).
class Watchdog {
public:
    explicit Watchdog(unsigned seconds) { alarm(seconds); }
    ~Watchdog() { alarm(0); }
};

class HostileFiles : public FileLayerTest {
protected:
    // A file of size bytes that takes no room on disk; false when the file system refuses it.
    bool putSparse(const std::string& name, std::int64_t size, const Bytes& tail = {}) {
        std::string path = root + "/" + name;
        int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (handle < 0)
            return false;
        bool made =
            ftruncate(handle, off_t(size + std::int64_t(tail.size()))) == 0 &&
            (tail.empty() || pwrite(handle, tail.data(), tail.size(), off_t(size)) == ssize_t(tail.size()));
        ::close(handle);
        return made;
    }

    // "media.erpk" with one entry "big.dat" declaring size bytes: stored in a hole of that size,
    // or packed as the few bytes of a small text (their count in *packedBytes).
    bool putArchive(std::int64_t size, bool packed, std::uint32_t* packedBytes = nullptr) {
        ErpkWriter writer;
        writer.add("big.dat", bytesOf("a few bytes"), packed);
        Bytes archive = writer.build();
        std::size_t entry = archive.size() - ERPK_TRAILER_SIZE - ERPK_ENTRY_SIZE;
        auto size32 = std::uint32_t(size);
        std::memcpy(archive.data() + entry + ERPK_NAME_SIZE + 8, &size32, 4);
        if (packedBytes)
            std::memcpy(packedBytes, archive.data() + entry + ERPK_NAME_SIZE, 4);
        if (packed) {
            put("remote/media.erpk", archive);
            return true;
        }
        return putSparse("remote/media.erpk", size,
                         Bytes(archive.begin() + std::ptrdiff_t(entry), archive.end()));
    }
};

std::string tooLargeToRead(const char* name, std::int64_t size) {
    return std::string("File '") + name + "' is too large (" + std::to_string(size) +
           " bytes; at most 2147483647 can be read).";
}

std::string tooLargeToLoad(const char* name, std::int64_t size) {
    return std::string("File '") + name + "' is too large to load (" + std::to_string(size) +
           " bytes; at most 1073741824 are loaded whole).";
}

std::string tooLargeEntry(std::int64_t size, std::uint32_t packedBytes) {
    return "media.erpk: entry 'big.dat' is too large (" + std::to_string(size) + " bytes from " +
           std::to_string(packedBytes) + " packed bytes; at most 2147483647, and 1032 per packed byte).";
}

// Loose files and archive entries just under, at and beyond what an int counts: each is refused
// by name, at once, before anything is allocated for it.
TEST_F(HostileFiles, HugeFilesAndEntriesAreRefusedByName) {
    struct Case {
        const char* what;
        std::int64_t size;
    } cases[] = {
        {"just under 2 GiB", 2 * GIB - 4096},
        {"2 GiB - 1", 2 * GIB - 1},
        {"3 GiB", 3 * GIB},
    };
    AddressSpaceLimit limit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool counted = c.size <= 0x7FFFFFFF;
        std::int64_t before = bytesReadSoFar();
        if (!putSparse("remote/big.dat", c.size))
            GTEST_SKIP() << "the file system refuses sparse files of " << c.size << " bytes";
        std::string loadError =
            counted ? tooLargeToLoad("big.dat", c.size) : tooLargeToRead("big.dat", c.size);
        EXPECT_EQ(fatalMessage([] { loadFile("big.dat", nullptr, 1); }), loadError);
        EXPECT_EQ(fatalMessage([] { InputStream in("big.dat"); }), loadError);
        if (counted) {
            eFileHandle handle = openFile("big.dat");
            EXPECT_EQ(getFileSize(handle), c.size) << "the size is exact, never clamped";
            closeFile(handle);
        } else {
            EXPECT_EQ(fatalMessage([] { openFile("big.dat"); }), tooLargeToRead("big.dat", c.size));
        }
        std::filesystem::remove(root + "/remote/big.dat");

        std::uint32_t packedBytes = 0;
        ASSERT_TRUE(putArchive(c.size, true, &packedBytes));
        EXPECT_EQ(fatalMessage([] { openPackedArchive(); }), tooLargeEntry(c.size, packedBytes))
            << "a packed entry cannot inflate to more than 1032 bytes a byte";
        if (!putArchive(c.size, false))
            GTEST_SKIP() << "the file system refuses sparse files of " << c.size << " bytes";
        if (counted) {
            openPackedArchive();
            eFS::beginGroup("static", "en");
            EXPECT_EQ(fatalMessage([] { loadFile("big.dat", nullptr, 1); }),
                      tooLargeToLoad("big.dat", c.size));
            eFS::endGroup();
            closePackedArchive();
        } else {
            EXPECT_EQ(fatalMessage([] { openPackedArchive(); }), tooLargeEntry(c.size, 0));
        }
        std::filesystem::remove(root + "/remote/media.erpk");
        if (before >= 0) {
            EXPECT_LT(bytesReadSoFar() - before, READ_AT_ONCE) << "the huge file was read";
        }
    }
}

// What a name can be instead of a regular file, made under the local common path.
enum class Kind { PIPE, FOLDER, DEVICE, UNREADABLE, SYMLINK_LOOP };

void makeKind(Kind kind, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    switch (kind) {
    case Kind::PIPE:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
    case Kind::FOLDER:
        std::filesystem::create_directory(path);
        break;
    case Kind::DEVICE:
        std::filesystem::create_symlink("/dev/null", path);
        break;
    case Kind::UNREADABLE:
        std::ofstream(path) << "-secret";
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        break;
    case Kind::SYMLINK_LOOP:
        std::filesystem::create_symlink(std::filesystem::path(path).filename(), path);
        break;
    }
}

std::string problemOf(Kind kind) {
    switch (kind) {
    case Kind::PIPE:
        return "is a named pipe, not a regular file.";
    case Kind::FOLDER:
        return "is a folder, not a regular file.";
    case Kind::DEVICE:
        return "is a device, not a regular file.";
    case Kind::UNREADABLE:
        return "cannot be read (Permission denied).";
    case Kind::SYMLINK_LOOP:
        return "cannot be read (Too many levels of symbolic links).";
    }
    return {};
}

// Each start-up file, read through the io call its reader uses, in place of which is something
// that is no readable regular file: a report naming it within a second, never a wait for ever.
TEST_F(HostileFiles, StartUpFilesThatAreNoReadableRegularFilesAreReportedAtOnce) {
    struct Reader {
        const char* name; // as the reader asks for it
        std::function<void(const char* name)> read;
    } readers[] = {
        {"tembrall2.ini",
         [](const char*) {
             char program[] = "game";
             char* arguments[] = {program, nullptr};
             int argc = 1;
             char** argv = arguments;
             buildArgv(argc, argv, nullptr);
         }},
        {"more.txt",
         [](const char*) {
             char program[] = "game";
             char response[] = "@more.txt";
             char* arguments[] = {program, response, nullptr};
             int argc = 2;
             char** argv = arguments;
             buildArgv(argc, argv, nullptr);
         }},
        {"localization\\langs.cfg", [](const char* name) { eFS::freeBuffer(loadFile(name, nullptr, 1)); }},
        {"localization\\en\\main.tag", [](const char* name) { eFS::freeBuffer(loadFile(name, nullptr, 0)); }},
        {"localization\\variables.ini",
         [](const char* name) { eFS::freeBuffer(loadFile(name, nullptr, 1)); }},
        {"input.xml", [](const char* name) { InputStream in(name); }},
    };
    put("remote/tembrall2.ini", "");
    // The other user below must be able to walk to the files.
    chmod(root.c_str(), 0755);
    for (Kind kind : {Kind::PIPE, Kind::FOLDER, Kind::DEVICE, Kind::UNREADABLE, Kind::SYMLINK_LOOP}) {
        for (const Reader& reader : readers) {
            std::string relative = reader.name;
            std::replace(relative.begin(), relative.end(), '\\', '/');
            std::string path = root + "/local/" + relative;
            std::string moved = root + "/remote/" + relative + ".keep";
            if (std::filesystem::exists(root + "/remote/" + relative))
                std::filesystem::rename(root + "/remote/" + relative, moved);
            makeKind(kind, path);
            std::string expected =
                "Unable to open file '" + std::string(reader.name) + "': '" + path + "' " + problemOf(kind);
            SCOPED_TRACE(expected);
            // A reader that waits (on a pipe without a writer) ends the run; how long a report
            // takes on a loaded machine is no fault.
            Watchdog watchdog(30);
            if (kind == Kind::UNREADABLE && geteuid() == 0) {
                // Root reads whatever the mode says: the reader runs as a user it shuts out.
                EXPECT_EXIT(
                    {
                        if (setgid(65534) != 0 || setuid(65534) != 0)
                            std::_Exit(2);
                        std::string message = fatalMessage([&] { reader.read(reader.name); });
                        if (message != expected) {
                            std::fprintf(stderr, "reported: %s\n", message.c_str());
                            std::_Exit(1);
                        }
                        std::_Exit(0);
                    },
                    ::testing::ExitedWithCode(0), "");
            } else {
                EXPECT_EQ(fatalMessage([&] { reader.read(reader.name); }), expected);
            }
            std::filesystem::remove_all(path);
            if (std::filesystem::exists(moved))
                std::filesystem::rename(moved, root + "/remote/" + relative);
        }
    }
}

TEST_F(HostileFiles, ABadNameUnderTheLocalPathGivesWayToAGoodFileUnderTheRemotePath) {
    makeKind(Kind::FOLDER, root + "/local/config.ini");
    put("remote/config.ini", "from media");
    EXPECT_EQ(readThroughLayer("config.ini"), bytesOf("from media"));
    EXPECT_FALSE(fileExists("other.ini"));
    makeKind(Kind::PIPE, root + "/local/other.ini");
    EXPECT_FALSE(fileExists("other.ini")) << "a pipe is no file, and asking does not wait on it";
}

// A node reading the first fields of the fuzzed archive class, under its class id.
class HostileNode : public eRefCounter {
    E_CLASS(HostileNode)

    void serialize(Archive& archive) override {
        eRefCounter::serialize(archive);
        archive.serialize(number);
        archive.serialize(flag);
        archive.serializeString(name);
    }

    std::int32_t number = 0;
    bool flag = false;
    eString name;
};

} // namespace

eTypeInfo HostileNode::typeInfo{"HostileNode",        0x7E5F0001,   &eRefCounter::typeInfo,
                                eCreate<HostileNode>, noMsgHandler, 0};
std::uint32_t HostileNode::classId = 0;

namespace {

// A seed of the fuzz corpora, copied under the remote common path by its own name.
std::string fromCorpus(const std::string& root, const std::string& seed) {
    std::string name = std::filesystem::path(seed).filename().string();
    std::filesystem::copy_file(std::filesystem::absolute("../../fuzz/corpus/" + seed),
                               root + "/remote/" + name, std::filesystem::copy_options::overwrite_existing);
    return name;
}

// The reproducers of faults fuzzing found, each refused with its report (under the sanitizers,
// without undefined behaviour on the way).
TEST_F(HostileFiles, FuzzingReproducersAreRefused) {
    registerCoreClasses();
    installArchiveFileAccess();
    if (!TypeInfo::getTypeInfoByName("HostileNode"))
        Object::registerClass(eRegistrationOf<HostileNode>());
    std::string archive = fromCorpus(root, "archive/archive_string_tag_int_min.bin");
    {
        [[maybe_unused]] LeaksIgnored leaksIgnored;
        EXPECT_EQ(fatalMessage([&] { loadObjectFromArchive(archive.c_str(), 139, 177); }),
                  archive + ": bad reference tag -2147483648.");
    }

    std::string dxt1 = fromCorpus(root, "dds/dds_width_int_max_dxt1.dds");
    EXPECT_EQ(fatalMessage([&] { ddsLoad(dxt1.c_str(), true); }),
              "ddsLoad: \"" + dxt1 +
                  "\": the file holds 0 bytes of pixels, its header describes 4294967296.");
    std::string rgb = fromCorpus(root, "dds/dds_rgb_size_product_overflow.dds");
    EXPECT_EQ(
        fatalMessage([&] { ddsLoad(rgb.c_str(), true); }),
        "ddsLoad: \"" + rgb +
            "\": the file holds 0 bytes of pixels, its header describes 4611686014132420609 pixels of 4 "
            "bytes.");

    for (const char* name : {"erpk/erpk_oom_declared_size.erpk", "erpk/erpk_timeout_declared_size.erpk"}) {
        std::filesystem::rename(root + "/remote/" + fromCorpus(root, name), root + "/remote/media.erpk");
        std::string message = fatalMessage([] { openPackedArchive(); });
        EXPECT_EQ(message.rfind("media.erpk: entry '", 0), 0u) << name << ": " << message;
        EXPECT_NE(message.find("' is too large ("), std::string::npos) << name << ": " << message;
    }
}

} // namespace
