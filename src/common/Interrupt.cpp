/*
 * Keeps the interrupt request in one flag that a signal handler may write.
 */
#include "common/Interrupt.h"

#include <csignal>

namespace interruption {

namespace {
volatile std::sig_atomic_t flag = 0;
}  // namespace

void request() { flag = 1; }
bool requested() { return flag != 0; }
void clear() { flag = 0; }

}  // namespace interruption
