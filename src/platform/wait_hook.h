// Called after every packed read and decoded write and every 128 headers searched: after the first 100 ms of
// the run it honours a cancel request and keeps the window alive.
#pragma once

void WaitHook();
