// Leaks inside the libraries below the platform layer that are not ours to free, left out of the leak
// checker's report in sanitized builds (tests, fuzz targets, the player). Linked into every program that
// uses the platform layer.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return
      // fontconfig loses a few bytes while it parses its configuration.
      "leak:libfontconfig.so\n"
      // libvorbisfile keeps the list of stream serial numbers it has seen when a file's headers break off
      // after the first page (a damaged file, refused): a few bytes per refused file. Its frames carry no
      // frame pointers, so the report names only the library.
      "leak:libvorbisfile.so\n"
      // And when a chained file's later link breaks off while it opens the file, it gives up the stream
      // information it had set up for that link (refused too); those blocks come from libvorbis.
      "leak:libvorbis.so\n"
      // libdbus, which SDL's video start asks for the session bus, loses a buffer when no bus address is
      // set and its search for the bus through the X display named (DISPLAY) finds none, as where no
      // desktop session runs.
      "leak:libdbus-1.so\n";
}
