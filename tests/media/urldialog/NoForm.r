# The plug-in's dialog titles without the URL form (compiled with tavlin-rez by CMakeLists.txt).
resource 'STR#' 24101 "Dialog titles" {
  strings { "Movie Area Properties" "Open URL" }
}
