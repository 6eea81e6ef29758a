// No system calls by number on Windows: callers test for the numbers they use and fall back.
#pragma once
