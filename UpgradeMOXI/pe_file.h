// A PE file read once, through one handle, into memory, and laid out there
// the way the loader maps it as an image: headers, then each section's raw
// data at its address in table order (a later section over an earlier one),
// with the loader's rounding of file positions and sizes, and refused where
// the loader refuses it (a section over the headers or at an address its
// alignment does not allow, one that reaches past the image, raw data past
// the file's end). Only what the image gives read access can be read from
// the copy. Nothing is run; every later look at the file is a look at this
// copy. For the files the
// programs must not trust: Setup.exe (its version resource) and, in the
// medium checker, the removal library.
//
// Bounds: an image (SizeOfImage, rounded) of at most kMaxImageSize bytes,
// and at most as many bytes read from the file; a larger one is refused
// (kPastBound), not read.
#pragma once

#include "scoped_handles.h"

class PeFile {
public:
    static const DWORD kMaxImageSize = 64u << 20;

    enum Status {
        kImage,      // laid out as the loader maps it
        kNotImage,   // no PE image the loader would map
        kPastBound,  // an image larger than the bound
        kUnread,     // the file could not be opened or read
        kNoMemory,
    };

    // Opens `path` for reading, sharing it with readers only (no writer or
    // deleter while it is read), reads it and closes it again.
    explicit PeFile(const wchar_t* path);
    PeFile(const PeFile&) = delete;
    PeFile& operator=(const PeFile&) = delete;

    Status status() const { return status_; }
    // The headers are a PE image's (a 32-bit one for x86, a 64-bit one for
    // x64): machine(), characteristics() and Directory() tell them, even
    // when the image could not be laid out.
    bool valid() const { return headers_; }
    // Laid out: At() and what reads through it see the loader's image.
    bool mapped() const { return status_ == kImage; }
    WORD machine() const { return machine_; }                  // IMAGE_FILE_MACHINE_*
    WORD characteristics() const { return characteristics_; }  // IMAGE_FILE_*
    // A data directory (IMAGE_DIRECTORY_ENTRY_*); empty when the image has
    // none of that index (NumberOfRvaAndSizes).
    IMAGE_DATA_DIRECTORY Directory(unsigned int index) const;
    DWORD imageSize() const { return size_; }

    // The image's bytes [rva, rva + count), or null unless all of them are
    // inside it and the image gives read access to them (the headers, and
    // sections that ask for read or write access).
    const BYTE* At(DWORD rva, DWORD count) const;
    DWORD Dword(DWORD rva, bool* inside) const;
    WORD Word(DWORD rva, bool* inside) const;
    // The zero-terminated narrow text at `rva`, or null unless it ends
    // inside the image within `capacity` bytes (terminator included).
    const char* Text(DWORD rva, DWORD capacity) const;

    // What GetProcAddress finds for an export name: the loader's binary
    // search of the name table (it assumes the names sorted, as linkers
    // write them), the name's ordinal, then the function table. A name
    // that maps to no function (an ordinal past the table, an address of
    // 0) is missing; an address inside the export directory is a
    // forwarder, which the loader resolves in another DLL; an address
    // outside the image would be called and crash.
    enum ExportKind { kExportFound, kExportForwarded, kExportMissing, kExportOutside, kExportUnreadable };
    ExportKind FindExport(const char* name, DWORD* rva) const;
    // The same for an export asked for by its ordinal.
    ExportKind FindOrdinal(DWORD ordinal, DWORD* rva) const;
    // Whether a name of the export table starts with `prefix` (the names
    // next to where the search for it ends).
    bool HasExportStartingWith(const char* prefix) const;

    // The name of the DLL of import descriptor `index`, walked as the
    // loader walks them (up to the first without a name or thunks).
    enum ImportStep { kImportName, kImportOrdinal, kImportEnd, kImportUnreadable };
    ImportStep ImportedDll(DWORD index, const char** name) const;
    // The function that entry `thunk` of that descriptor's lookup table
    // asks for, by name or (kImportOrdinal) by ordinal; 32-bit images only.
    ImportStep ImportedFunction(DWORD index, DWORD thunk, const char** name, DWORD* ordinal) const;

private:
    struct Layout;
    Status Load(HANDLE file);
    // The steps of Load, defined in pe_file.cpp and inlined there.
    inline Status ReadHeaders(HANDLE file, Layout* layout);
    inline Status MapHeaders(HANDLE file, const Layout& layout);
    inline Status CopySectionTable(const Layout& layout, HeapBlock* table) const;
    inline Status MapSections(HANDLE file, const Layout& layout, const IMAGE_SECTION_HEADER* sections);
    bool ReadInto(HANDLE file, DWORD offset, DWORD count, BYTE* to);
    void MarkPages(DWORD rva, DWORD count, BYTE readable);

    const BYTE* Descriptor(DWORD index) const;

    Status status_ = kUnread;
    bool wide_ = false;
    bool headers_ = false;
    DWORD fileSize_ = 0;
    DWORD readBytes_ = 0;
    HeapBlock imageBlock_;
    BYTE* image_ = nullptr;     // the block's bytes
    BYTE* readable_ = nullptr;  // after them: for each page, whether the image gives read access
    DWORD size_ = 0;
    WORD machine_ = 0;
    WORD characteristics_ = 0;
    DWORD directoryCount_ = 0;
    IMAGE_DATA_DIRECTORY directories_[IMAGE_NUMBEROF_DIRECTORY_ENTRIES] = {};
};
