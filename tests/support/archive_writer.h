#pragma once

#include <string>
#include <vector>

namespace quire::testing {

// One file of an archive made by libarchive's writer.
struct ArchiveFile {
    std::string name;
    std::string data;
    bool directory = false;    // a folder entry (data unused)
    std::string link_target;   // a symbolic link to this target (data unused)
};

// The archive formats the tests make.
enum class ArchiveFormat { kZipDeflate, kZipStored, kSevenZip, kTar, kTarGzip, kTarBzip2, kTarXz };

// The bytes of an archive of the files, in order.
std::string WriteArchive(ArchiveFormat format, const std::vector<ArchiveFile>& files);

// A ZIP of one member of size bytes of zeros, deflated, written without holding the data.
std::string ZipOfZeros(const std::string& name, unsigned long long size);

}  // namespace quire::testing
