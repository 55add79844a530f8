/*
 * Makes one scratch folder per object and deletes it again, and reads or writes whole files byte
 * for byte.
 */
#include "temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

TempFolder::TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "morva-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // remove_all cannot delete entries from a folder whose owner lacks write and search rights; ec
    // keeps file errors from throwing in the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
}
