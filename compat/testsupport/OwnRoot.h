#pragma once
// A test that reads what a new machine root holds at first (a state never
// set, a count from zero) runs in a test process of its own: the process's
// root is chosen once per process (machine/MachineRoot.h), so in a program
// that runs several tests, or one test repeated, it would find what an
// earlier test left.
//
//     TEST_F(DisplayLib, ConsumedFramesCountFromZero) {
//         if (valtor::test::RanInOwnRoot()) return;
//         ...
//     }
//
// The call starts this test program again for the calling test alone, with
// a new machine root, waits for it (bounded) and makes its failures the
// calling test's; it then returns true and the caller leaves. In the program
// it started it returns false, and the test goes on there.
namespace valtor::test {

bool RanInOwnRoot();

} // namespace valtor::test
