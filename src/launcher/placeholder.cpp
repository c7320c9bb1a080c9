// The game installation and launch code joins this library.
