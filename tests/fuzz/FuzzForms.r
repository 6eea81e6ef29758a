# The plug-in's resource file of the form fuzz target (compiled with tavlin-rez): the style list
# that 'FONT' atoms name, and the form that each input replaces in memory.

# Style list 200: "Body" (id 1), Helvetica 14 on Mac OS X.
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

resource 'FO4D' 128 "TL_Fuzz_Form" {
  string "FORM" int32 4 string "LAYO"
}
