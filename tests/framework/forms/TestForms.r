# Forms and styles for the dialog tests (compiled with tavlin-rez by CMakeLists.txt).

# Style list 200: one style, "Body" (id 1), Helvetica 14 on Mac OS X.
resource 'Stlx' 200 {
  int16le 1 fill 2
  pstring "Body" fill 27       # name field, 32 bytes
  int16le 1                    # +32 id
  fill 138                     # +34
  fill 68                      # +172 Windows style
  pstring "Helvetica" fill 56  # +240 Mac style: font name...
  int8 14 int8 0               # ...size at +66, face at +67
  fill 68                      # +308
}

# A form of 224 bytes (FORM length 216): three fonts (a style of the list, none, a style the
# list lacks), objects on pages 1 and 2, a FLAG atom of odd length between two objects.
resource 'FO4D' 128 "TL_Test_Form" {
  string "FORM" int32 216 string "LAYO"
  string "FONT" int32 10 int16 3 int16 12 int16 0 int16 0 int16 1
  string "FONT" int32 10 int16 4 int16 9 int16 0 int16 0 int16 -1
  string "FONT" int32 10 int16 20 int16 10 int16 0 int16 0 int16 7
  string "OBJT" int32 18 int16 1 int8 2 int8 0 rect 10 10 30 200 pstring "vName"
  string "OBJT" int32 16 int16 1 int8 9 int8 1 rect 40 10 60 80 pstring "bOK"
  string "OBJT" int32 20 int16 1 int8 9 int8 2 rect 40 90 60 160 pstring "bCancel"
  string "OBJT" int32 19 int16 2 int8 9 int8 0 rect 70 10 90 80 pstring "vCount" fill 1
  string "FLAG" int32 17 fill 13 int16 7 int16 -2 fill 1
  string "OBJT" int32 18 int16 2 int8 0 int8 0 rect 100 10 200 200 pstring "aList"
}

# Lists for the array loaders: numbers and texts, and value-text pairs whose second text names
# item 3 of the list.
resource 'STR#' 300 {
  strings { "12" "-7" "x" }
}
resource 'TLPL' 300 {
  int16 2 int32 5 pstring "five" int32 -9 pstring ":300,3"
}
