// packer: builds the container files the file layer reads.
//
//   packer erpk <output.erpk> <folder> [--store]
//       every file under folder, named by its path relative to folder in canonical form;
//       entries are zlib-packed unless --store is given (or packing would not make them smaller)
//   packer zst1 <input> <output>
//       the input compressed into a "zst1" file
//   packer pak <output.PAK> <list> [--folder <dir>] [--zst1]
//       a level stream built from a list file (files are looked up under the folder, by
//       default the list's own folder); --zst1 also writes the compressed stream <output>z
//
// List file, one directive per line (a '#' at the start of a word starts a comment):
//   group <name>            the stream's group name (default: the output's name without .PAK)
//   item <name> [<file>]    the next item; its data come from <file>, or from <name>
//   exists <name>           an item without data that answers the existence test for <name>
//   lang <code>             the items from here on form the block of that language
#include "io/erpk_writer.h"
#include "io/host_path.h"
#include "io/pak_writer.h"
#include "io/path.h"
#include "io/zst1_writer.h"
#include "lang/switch_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open '" + path + "'");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write '" + path + "'");
}

int packErpk(const std::vector<std::string>& args) {
    if (args.size() < 2)
        throw std::invalid_argument("usage: packer erpk <output.erpk> <folder> [--store]");
    bool store = std::find(args.begin(), args.end(), "--store") != args.end();
    fs::path folder = args[1];
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ErpkWriter writer;
    for (const fs::path& file : files) {
        std::string name =
            normalizePath(fs::relative(file, folder).generic_string().c_str(), PATH_KEEP).c_str();
        std::vector<std::uint8_t> content = readWhole(file.string());
        ErpkWriter probe;
        bool pack = !store;
        if (pack) {
            probe.add(name, content, true);
            pack = probe.build().size() < content.size() + 152 + 128;
        }
        writer.add(name, content, pack);
    }
    writeWhole(args[0], writer.build());
    std::cout << args[0] << ": " << writer.count() << " entries\n";
    return 0;
}

int packZst1(const std::vector<std::string>& args) {
    if (args.size() != 2)
        throw std::invalid_argument("usage: packer zst1 <input> <output>");
    writeWhole(args[1], makeZst1(readWhole(args[0])));
    return 0;
}

std::string dataFile(const fs::path& folder, const std::string& name) {
    std::string joined = (folder / name).string();
    return hostPath(joined.c_str());
}

// The switches of "pak" after its two names, with the cursor on the switch being read.
struct PakSwitches {
    const std::vector<std::string>& args;
    std::size_t at;
    fs::path& folder;
    bool zst1;
};

constexpr eSwitch<PakSwitches, bool> PAK_SWITCHES[] = {
    {"--zst1", eSwitchMatch::EQUALS,
     [](PakSwitches& switches, const char*, const char*) {
         switches.zst1 = true;
         return true;
     }},
    // The folder is the next argument; without one the switch is unknown.
    {"--folder", eSwitchMatch::EQUALS,
     [](PakSwitches& switches, const char*, const char*) {
         if (switches.at + 1 >= switches.args.size())
             return false;
         switches.folder = switches.args[++switches.at];
         return true;
     }},
};

int packPak(const std::vector<std::string>& args) {
    if (args.size() < 2)
        throw std::invalid_argument("usage: packer pak <output.PAK> <list> [--folder <dir>] [--zst1]");
    std::string output = args[0];
    fs::path list = args[1];
    fs::path folder = list.parent_path();
    PakSwitches switches{args, 2, folder, false};
    for (; switches.at < args.size(); ++switches.at)
        if (!dispatchSwitch(PAK_SWITCHES, switches, args[switches.at].c_str(), eSwitchCase::EXACT, false))
            throw std::invalid_argument("unknown option '" + args[switches.at] + "'");
    bool zst1 = switches.zst1;
    std::string group = fs::path(output).filename().string();
    if (group.size() > 4 &&
        (group.compare(group.size() - 4, 4, ".PAK") == 0 || group.compare(group.size() - 4, 4, ".pak") == 0))
        group.resize(group.size() - 4);

    std::ifstream in(list);
    if (!in)
        throw std::runtime_error("cannot open '" + list.string() + "'");
    std::vector<std::vector<std::string>> lines;
    std::string line;
    int number = 0;
    std::vector<int> numbers;
    while (std::getline(in, line)) {
        ++number;
        // A '#' inside a name ("#pva" folders) belongs to it; one that begins a word starts a comment.
        std::size_t comment = line.find('#');
        while (comment != std::string::npos && comment > 0 && !std::isspace((unsigned char)line[comment - 1]))
            comment = line.find('#', comment + 1);
        std::string content = line.substr(0, comment);
        std::istringstream words(content);
        std::vector<std::string> directive;
        for (std::string word; words >> word;)
            directive.push_back(word);
        if (directive.empty())
            continue;
        if (directive[0] == "group" && directive.size() == 2)
            group = directive[1];
        else {
            lines.push_back(directive);
            numbers.push_back(number);
        }
    }
    PakWriter writer(group);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string>& d = lines[i];
        std::string where = list.string() + ":" + std::to_string(numbers[i]) + ": ";
        if (d[0] == "item" && (d.size() == 2 || d.size() == 3))
            writer.addItem(d[1], readWhole(dataFile(folder, d.size() == 3 ? d[2] : d[1])));
        else if (d[0] == "exists" && d.size() == 2)
            writer.addExistenceMarker(d[1]);
        else if (d[0] == "lang" && d.size() == 2)
            writer.beginLanguage(d[1]);
        else
            throw std::invalid_argument(where + "cannot read the directive");
    }
    std::vector<std::uint8_t> stream = writer.build();
    writeWhole(output, stream);
    if (zst1)
        writeWhole(output + "z", makeZst1(stream));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "erpk")
            return packErpk(args);
        if (command == "zst1")
            return packZst1(args);
        if (command == "pak")
            return packPak(args);
        std::cerr << "usage: packer erpk|zst1|pak ...\n";
        return 2;
    } catch (const std::exception& failure) {
        std::cerr << "packer: " << failure.what() << "\n";
        return 1;
    }
}
