// A library that the neighbour variant of the download library double
// imports: it lies beside that double, where nothing may be loaded from.
extern "C" __declspec(dllexport) int __cdecl tp_neighbour() { return 1; }
