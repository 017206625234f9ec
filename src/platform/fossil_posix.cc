#include "platform/fossil.h"

namespace {

// Until a line is configured no driver answers: AX stays without the signature.
class NoDriver : public FossilDriver {
 public:
  void Interrupt(FossilRegisters& registers) override { registers.ax = 0; }
};

NoDriver no_driver;
FossilDriver* current = &no_driver;

}  // namespace

void FossilInstall(FossilDriver* driver) { current = driver ? driver : &no_driver; }

void FossilInterrupt(FossilRegisters& registers) { current->Interrupt(registers); }
