// Code page 936 as Wine converts it (tests/data/cp936_wine.txt, made by
// scripts/make_cp936_table.py): the reference the program's converter is held to.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace testing_support {

// Code point -> its bytes in code page 936, for every character the code page holds; empty
// when the file cannot be read.
inline std::map<char32_t, std::string> loadCp936(const std::string& path) {
    std::map<char32_t, std::string> table;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("one-way", 0) == 0) continue;
        std::istringstream f(line);
        std::string seq, cp;
        f >> seq >> cp;
        std::string bytes;
        for (std::size_t i = 0; i + 1 < seq.size(); i += 2)
            bytes += static_cast<char>(std::stoul(seq.substr(i, 2), nullptr, 16));
        table[static_cast<char32_t>(std::stoul(cp, nullptr, 16))] = bytes;
    }
    return table;
}

}  // namespace testing_support
