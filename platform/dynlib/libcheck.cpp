/*
 * Judges whether a library file is whole before it is loaded, and whether an address range of this
 * process is mapped with a given access. The file check uses plain reads and never maps the file;
 * it goes from the size to the ELF header to the program headers, each step relying on bounds the
 * earlier ones proved. The range check walks /proc/self/maps instead. Neither keeps state between
 * calls.
 */
#include "platform/dynlib/dynlib.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
constexpr Elf64_Half kMachine = EM_NONE;
#endif

// Whether [Offset, Offset + Count * Size) lies inside a file of FileSize
// bytes, without overflowing.
bool Inside(uint64_t Offset, uint64_t Count, uint64_t Size, uint64_t FileSize) {
  // This test keeps the subtraction below from wrapping, and dividing avoids a product that could
  // overflow. For 1000 bytes, offset 900 and two entries of 56, 100 / 56 gives 1, so two do not
  // fit.
  if (Offset > FileSize) return false;
  if (Size != 0 && Count > (FileSize - Offset) / Size) return false;
  return true;
}

bool ReadAt(int Fd, uint64_t Offset, void* To, size_t Size) {
  auto* P = static_cast<char*>(To);
  // pread may return fewer bytes than asked for, so the loop goes on from there; reaching the
  // file's end early counts as failure.
  while (Size > 0) {
    const ssize_t N = pread(Fd, P, Size, static_cast<off_t>(Offset));
    if (N <= 0) return false;
    P += N;
    Offset += static_cast<uint64_t>(N);
    Size -= static_cast<size_t>(N);
  }
  return true;
}

}  // namespace

bool CheckLibraryFile(const std::string& Path, std::string& Error) {
  Error.clear();
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    Error = std::string("it cannot be opened (") + std::strerror(errno) + ")";
    return false;
  }
  // Closes the descriptor on every return below.
  struct Closer {
    int Fd;
    ~Closer() { close(Fd); }
  } C{Fd};
  struct stat St {};
  if (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    Error = "it is not a regular file";
    return false;
  }
  const uint64_t FileSize = static_cast<uint64_t>(St.st_size);
  if (FileSize == 0) {
    Error = "it is empty";
    return false;
  }
  Elf64_Ehdr H{};
  if (FileSize < sizeof H || !ReadAt(Fd, 0, &H, sizeof H) ||
      std::memcmp(H.e_ident, ELFMAG, SELFMAG) != 0) {
    Error = "it is not a shared library (no ELF header)";
    return false;
  }
  // The Elf64 structures used from here on fit only a 64-bit little-endian file.
  if (H.e_ident[EI_CLASS] != ELFCLASS64 || H.e_ident[EI_DATA] != ELFDATA2LSB ||
      H.e_machine != kMachine) {
    Error = "it is a library for another kind of machine";
    return false;
  }
  if (H.e_type != ET_DYN) {
    Error = "it is not a shared library";
    return false;
  }
  // A library cut short maps pages past the end of its file, and the first
  // touch of them ends the program: every part the loader maps or reads
  // must lie inside the file.
  if (H.e_phentsize != sizeof(Elf64_Phdr) || H.e_phnum == 0 ||
      !Inside(H.e_phoff, H.e_phnum, sizeof(Elf64_Phdr), FileSize)) {
    Error = "it is damaged or cut short (its program headers lie outside the file)";
    return false;
  }
  // A library without section headers passes.
  if (H.e_shnum != 0 && (H.e_shentsize != sizeof(Elf64_Shdr) ||
                         !Inside(H.e_shoff, H.e_shnum, sizeof(Elf64_Shdr), FileSize))) {
    Error = "it is damaged or cut short (its section headers lie outside the file)";
    return false;
  }
  std::vector<Elf64_Phdr> Ph(H.e_phnum);
  if (!ReadAt(Fd, H.e_phoff, Ph.data(), Ph.size() * sizeof(Elf64_Phdr))) {
    Error = "it is damaged or cut short";
    return false;
  }
  bool Loads = false;
  for (const Elf64_Phdr& P : Ph) {
    const bool Mapped = P.p_type == PT_LOAD;
    const bool Read = P.p_type == PT_DYNAMIC || P.p_type == PT_INTERP || P.p_type == PT_NOTE ||
                      P.p_type == PT_GNU_PROPERTY;
    if (!Mapped && !Read) continue;
    Loads = Loads || Mapped;
    // A part may be larger in memory than in the file, the rest being zero-filled, but not
    // smaller.
    if (!Inside(P.p_offset, 1, P.p_filesz, FileSize) || (Mapped && P.p_filesz > P.p_memsz)) {
      Error = "it is damaged or cut short (a part it maps lies outside the file)";
      return false;
    }
  }
  if (!Loads) {
    Error = "it is damaged (nothing in it is loaded)";
    return false;
  }
  return true;
}

bool AddressRangeMapped(const void* Address, size_t Size, TMapAccess Access) {
  const uintptr_t From = reinterpret_cast<uintptr_t>(Address);
  // Refuses null, an empty range and one whose end would wrap around the address space.
  if (From == 0 || Size == 0 || From + Size < From) return false;
  const uintptr_t To = From + Size;
  std::FILE* F = std::fopen("/proc/self/maps", "re");
  if (!F) return false;
  // Adjacent mappings with the access asked for may together hold the range.
  uintptr_t Covered = From;
  char Line[512];
  // The kernel lists mappings by rising address, so one pass will do. For 0x1800 to 0x2800 over
  // 1000-2000 and 2000-3000, Covered goes to 0x2000, then 0x3000. At a gap it stays put and the
  // result is false.
  while (Covered < To && std::fgets(Line, sizeof Line, F)) {
    unsigned long long A = 0, B = 0;
    char Perms[8] = {};
    if (std::sscanf(Line, "%llx-%llx %7s", &A, &B, Perms) != 3) continue;
    if (Covered < A || Covered >= B) continue;
    bool Ok = Perms[0] == 'r';
    if (Access == TMapAccess::ReadWrite) Ok = Ok && Perms[1] == 'w';
    // Replaces the read test, so code that is mapped execute-only counts as well.
    if (Access == TMapAccess::Execute) Ok = Perms[2] == 'x';
    // Mappings do not overlap, so no later line could cover this address.
    if (!Ok) break;
    Covered = static_cast<uintptr_t>(B);
  }
  std::fclose(F);
  return Covered >= To;
}
