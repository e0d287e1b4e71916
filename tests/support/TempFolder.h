/*
 * Makes a unique directory under the system temporary path with mkdtemp and deletes it, with
 * everything inside it, when the object is destroyed. Put and Get write and read whole files in
 * binary mode, so the bytes stay exactly as given. Copying is disabled so that only one object
 * ever owns and removes the directory.
 */
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

// A fresh temporary folder, removed with its contents on destruction, with byte-exact file
// helpers.
class TempFolder {
public:
    TempFolder() : dir_(MakeFolder()) {}
    ~TempFolder() {
        // The error_code overload keeps remove_all from throwing inside the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Root() const { return dir_; }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

protected:
    const std::filesystem::path dir_;

private:
    static std::filesystem::path MakeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kalvoraXXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the buffer itself; if it fails, errno is turned
        // into a std::system_error.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        }
        return pattern;
    }
};
