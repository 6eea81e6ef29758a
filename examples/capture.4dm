// A form with a capture area (examples/Capture.form): its form method previews the synthetic
// camera, records two seconds of it and of the synthetic microphone into capture.mov in the
// database folder, and stops. What the person does next is in capture.actions beside this file
// (the window, showing the preview again, goes to capture.png; then it is closed).
// The database folder (the runner's --root) is one level below the clone, as for the tour: the
// form is in the folder above it ("::" on HFS, ".." on Windows).
C_TEXT($clone)
If (Folder separator=":")
  $clone:=Get 4D folder(Database folder)+":"
Else
  $clone:=Get 4D folder(Database folder)+".."+Folder separator
End if
DIALOG($clone+"examples"+Folder separator+"Capture")
