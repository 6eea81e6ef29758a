// A tour of Tavlin: the versions of the plug-in and of QuickTime, a transformation matrix built
// step by step and printed row by row, then movie files opened, described and flattened, a frame
// of a movie saved as a picture file, a form with a movie area played, and a form with a capture
// area that records from the synthetic camera and microphone.
// Paths are built from the database folder (the runner's --root, else this file's folder), which
// 4D gives in the platform's form with its trailing separator ("Macintosh HD:...:" on Mac OS X,
// "C:\...\" on Windows), and from the folder separator. The database folder is one level below
// the clone, so the fixtures are in the folder above it. A step that fails stops the tour with
// its error.

C_STRING(255;$version;$name;$qtVersion;$vrVersion)
C_LONGINT($err;$row;$column)
C_TEXT($line;$database;$clone;$movies)

$database:=Get 4D folder(Database folder)
// The folder above: "::" goes up one folder on HFS, ".." on Windows.
If (Folder separator=":")
  $clone:=$database+":"
Else
  $clone:=$database+".."+Folder separator
End if
$movies:=$clone+"tests"+Folder separator+"fixtures"+Folder separator+"movies"+Folder separator

$err:=TL_GetVersion($version;$name)
ALERT($name+" (version "+$version+" in 4D's style)")

$err:=TL_GetQuickTimeVersion($qtVersion)
If ($err=0)
  $err:=TL_GetQuickTimeVRVersion($vrVersion)
  ALERT("QuickTime "+$qtVersion+", QuickTime VR "+$vrVersion)
Else
  ALERT("QuickTime could not be started: error "+String($err))
End if

// A matrix that doubles the size, turns a quarter of a turn and moves by 100 and 50.
ARRAY REAL($matrix;0;0)
$err:=TL_SetIdentityMatrix($matrix)
If ($err=0)
  $err:=TL_ScaleMatrix($matrix;2;2;0;0)
End if
If ($err=0)
  $err:=TL_RotateMatrix($matrix;90;0;0)
End if
If ($err=0)
  $err:=TL_TranslateMatrix($matrix;100;50)
End if
If ($err=0)
  ALERT("Scale by 2, rotate by 90 degrees, translate by 100 and 50:")
  For ($row;1;3)
    $line:=""
    For ($column;1;3)
      $line:=$line+String($matrix{$row}{$column};"###0.0000")+"  "
    End for
    ALERT($line)
  End for
Else
  ALERT("The matrix commands answered error "+String($err))
End if

// A movie file: its time scale, duration, natural size, tracks and annotations.
C_LONGINT($movie;$scale;$duration;$i)
C_REAL($width;$height)
C_TEXT($path;$title)
ARRAY LONGINT($trackIDs;0)
ARRAY STRING(4;$trackTypes;0)
$path:=$movies+"both.mov"
$err:=TL_NewMovieFromFile($movie;$path)
ASSERT($err=0;"The movie could not be opened: error "+String($err))
If ($err=0)
  $err:=TL_GetTimeScale($movie;$scale)
  $err:=TL_GetDuration($movie;$duration)
  $err:=TL_GetMovieDimensions($movie;$width;$height)
  ALERT("both.mov")
  ALERT("  "+String($duration/$scale;"##0.00")+" s at "+String($scale)+" units a second, "+String($width)+" x "+String($height))
  $err:=TL_GetTracks($movie;$trackIDs;$trackTypes)
  For ($i;1;Size of array($trackIDs))
    ALERT("  track "+String($trackIDs{$i})+": "+$trackTypes{$i})
  End for
  // A self-contained copy in the database folder, opened again to show it holds the same movie.
  $err:=TL_FlattenMovie($movie;$database+"both-flattened.mov";0)
  ASSERT($err=0;"The movie could not be flattened: error "+String($err))
  $err:=TL_FreeMovie($movie)
  $err:=TL_NewMovieFromFile($movie;$database+"both-flattened.mov")
  ASSERT($err=0;"The flattened movie could not be opened: error "+String($err))
  $err:=TL_GetDuration($movie;$duration)
  ALERT("Flattened into both-flattened.mov: "+String($duration/$scale;"##0.00")+" s")
  $err:=TL_FreeMovie($movie)
End if

$path:=$movies+"tagged.mov"
$err:=TL_NewMovieFromFile($movie;$path)
ASSERT($err=0;"The movie could not be opened: error "+String($err))
If ($err=0)
  $err:=TL_GetMovieAnnotation($movie;"©nam";$title)
  ALERT("The title of tagged.mov: "+$title)
  $err:=TL_FreeMovie($movie)
End if

// A frame of a movie as a 4D picture, saved as a PNG file that any image viewer opens.
C_PICTURE($frame)
$path:=$movies+"video.mov"
$err:=TL_NewMovieFromFile($movie;$path)
ASSERT($err=0;"The movie could not be opened: error "+String($err))
If ($err=0)
  $err:=TL_GetMoviePict($movie;450;$frame)
  ASSERT($err=0;"The frame could not be had: error "+String($err))
  WRITE PICTURE FILE($database+"video-frame.png";$frame;".png")
  ALERT("The frame at 0.45 s of video.mov is in video-frame.png")
  $err:=TL_FreeMovie($movie)
End if

// A form with a movie area (examples/Player.form): what the person does is in tour.actions
// beside this file (press play, let half a second go by, stop, step once, and look at the
// window, which goes to player.png).
DIALOG($clone+"examples"+Folder separator+"Player")

// A form with a capture area (examples/Capture.form): its method previews the synthetic camera,
// records two seconds of it and of the synthetic microphone into capture.mov while it waits, and
// stops; then the window, showing the preview again, goes to capture.png (tour.actions).
DIALOG($clone+"examples"+Folder separator+"Capture")
