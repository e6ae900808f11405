#pragma once
#include <span>

namespace shell::gtk {

// Fills the whole buffer from the kernel's cryptographic random source (getrandom); false when the
// kernel refuses. Blocks only until the pool is first initialised at boot.
bool fill_random(std::span<unsigned char> buffer);

}  // namespace shell::gtk
