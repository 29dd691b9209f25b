// The file services of the run-time library, answered by the current
// machine's DOS file view.
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

int _fmode = O_TEXT_MODE;

int findfirst(const char* pattern, ffblk* blk, int attrib) {
  return Machine::current().files.findfirst(pattern, blk, attrib);
}

int findnext(ffblk* blk) { return Machine::current().files.findnext(blk); }

int open(const char* name, int access) {
  return Machine::current().files.open(name, access, _fmode);
}

const char* open_failure() {
  return Machine::current().files.open_failure().c_str();
}

int read(int handle, void* buffer, unsigned count) {
  return Machine::current().files.read(handle, buffer, count);
}

int64_t lseek(int handle, int64_t offset, int whence) {
  return Machine::current().files.lseek(handle, offset, whence);
}

int64_t filelength(int handle) {
  return Machine::current().files.filelength(handle);
}

int close(int handle) { return Machine::current().files.close(handle); }

}  // namespace pc
