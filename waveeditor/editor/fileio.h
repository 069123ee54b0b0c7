// Positioned whole reads and writes on file descriptors, for the wave
// editor's streaming file work.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Bytes read at Offset (fewer only at the end of the file or on an error).
size_t ReadAt(int Fd, void* Buffer, size_t Count, off_t Offset);
// Bytes written at Offset (fewer only when the disk is full or on an error).
size_t WriteAt(int Fd, const void* Buffer, size_t Count, off_t Offset);
off_t FileSizeOf(int Fd);
// Moves From onto To, copying when they lie on different file systems; the
// old To is replaced only once the new one is complete.
bool MoveFileOver(const std::string& From, const std::string& To);
