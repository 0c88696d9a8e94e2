#include "platform/random_bytes.h"

#include <fcntl.h>
#include <unistd.h>

bool FillRandomBytes(void* buffer, size_t size) {
  // The device rather than getrandom(), which older kernels of the systems the module runs on do not have.
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, out + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == size;
}
