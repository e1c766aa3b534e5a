#pragma once
// Resources built into the controls tests.
#define kTestPngResource 101
