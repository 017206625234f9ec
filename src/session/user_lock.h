// One caller, one door: the lock on the caller's Waffle directory that a run holds
// from before it opens the join file until it ends.
#pragma once

/// Takes the caller's lock, or, when another node of the same caller holds it,
/// tells the caller, logs it and returns to Waffle with exit code 1.
void TakeUserLock();

/// Takes the lock of the run's three work directories (made when missing,
/// nothing in them touched), or, when another run on the same node suffix holds
/// it, tells the caller, logs it and returns to Waffle with exit code 1.
void TakeWorkDirLock();

/// Lets go of the locks (the run's end does this on every path).
void ReleaseUserLock();
