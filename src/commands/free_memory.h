// Gives the memory that a command freed back to the system. A command that
// loads a large chain or manifest frees it at its end, but the allocator keeps
// freed memory for later use, per worker thread: after a few such commands on
// different workers the idle process would hold several times what any one
// command needs.
#pragma once

namespace oh {

void give_back_free_memory();

}  // namespace oh
