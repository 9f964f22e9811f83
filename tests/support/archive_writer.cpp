/*
 * Builds archives in memory through libarchive's writer and returns their bytes as a string.
 * OpenWriter chooses the container and compression and directs the output to Append, which adds
 * each block to the caller's string. The callers then write a header for each entry, with data
 * where it has some, and Close finishes the archive. The string is complete only after Close,
 * because the end of the format, such as a ZIP's central directory, is written then.
 */
#include "support/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace quire::testing {

namespace {

// libarchive calls this with the pointer given to archive_write_open as out. Returning the full
// size says the whole block was taken; a smaller positive count would make the library call again
// with the rest.
la_ssize_t Append(struct archive*, void* out, const void* data, size_t size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
}

// A writer that appends everything to out.
struct archive* OpenWriter(ArchiveFormat format, std::string& out) {
    struct archive* a = archive_write_new();
    switch (format) {
        case ArchiveFormat::kZipDeflate:
            archive_write_set_format_zip(a);
            archive_write_zip_set_compression_deflate(a);
            break;
        case ArchiveFormat::kZipStored:
            archive_write_set_format_zip(a);
            archive_write_zip_set_compression_store(a);
            break;
        case ArchiveFormat::kSevenZip:
            archive_write_set_format_7zip(a);
            break;
        case ArchiveFormat::kTar:
            archive_write_set_format_pax_restricted(a);
            break;
        // Tar has no compression of its own, so these cases add a filter over the whole stream;
        // ZIP and 7-Zip compress inside their format.
        case ArchiveFormat::kTarGzip:
            archive_write_set_format_pax_restricted(a);
            archive_write_add_filter_gzip(a);
            break;
        case ArchiveFormat::kTarBzip2:
            archive_write_set_format_pax_restricted(a);
            archive_write_add_filter_bzip2(a);
            break;
        case ArchiveFormat::kTarXz:
            archive_write_set_format_pax_restricted(a);
            archive_write_add_filter_xz(a);
            break;
    }
    // Every byte at once: no block padding beyond what the format needs.
    archive_write_set_bytes_in_last_block(a, 1);
    // The string's address goes along as client data, so the string must stay in place until the
    // archive is closed.
    if (archive_write_open(a, &out, nullptr, Append, nullptr) != ARCHIVE_OK) {
        throw std::runtime_error(archive_error_string(a));
    }
    return a;
}

void Close(struct archive* a) {
    // Closing still writes through Append, so it can fail as any write can. The message belongs to
    // the archive object and has to be read while that exists.
    if (archive_write_close(a) != ARCHIVE_OK) {
        throw std::runtime_error(archive_error_string(a));
    }
    archive_write_free(a);
}

}  // namespace

std::string WriteArchive(ArchiveFormat format, const std::vector<ArchiveFile>& files) {
    std::string out;
    struct archive* a = OpenWriter(format, out);
    archive_entry* entry = archive_entry_new();
    for (const ArchiveFile& file : files) {
        // One entry object serves all files; without clearing, a size or link target would carry
        // over to the next.
        archive_entry_clear(entry);
        archive_entry_set_pathname(entry, file.name.c_str());
        archive_entry_set_mtime(entry, 700000000, 0);
        if (file.directory) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else if (!file.link_target.empty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, file.link_target.c_str());
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The size must be known before the header goes out: tar stores it ahead of the data.
            archive_entry_set_size(entry, static_cast<la_int64_t>(file.data.size()));
        }
        if (archive_write_header(a, entry) != ARCHIVE_OK) {
            throw std::runtime_error(archive_error_string(a));
        }
        if (!file.directory && file.link_target.empty() && !file.data.empty()) {
            archive_write_data(a, file.data.data(), file.data.size());
        }
    }
    archive_entry_free(entry);
    Close(a);
    return out;
}

std::string ZipOfZeros(const std::string& name, unsigned long long size) {
    std::string out;
    struct archive* a = OpenWriter(ArchiveFormat::kZipDeflate, out);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    if (archive_write_header(a, entry) != ARCHIVE_OK) {
        throw std::runtime_error(archive_error_string(a));
    }
    // The same 1 MiB block is written repeatedly, the last time in part: a size of 2,500,000 goes
    // out as 1,048,576, 1,048,576 and 402,848 bytes. A size of 0 writes no data.
    const std::string zeros(1 << 20, '\0');
    for (unsigned long long done = 0; done < size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<unsigned long long>(zeros.size(), size - done));
        archive_write_data(a, zeros.data(), n);
        done += n;
    }
    archive_entry_free(entry);
    Close(a);
    return out;
}

}  // namespace quire::testing
