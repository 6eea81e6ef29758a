// The player form's method: on load the area gets a movie and an event method; on unload the
// movie's time and what the event method heard are shown.
C_LONGINT($err;$time)
C_TEXT($clone)
If (Form event=1)
  <>events:=""
  // The movie is in the clone, the folder above the database folder ("::" on HFS, ".." on Windows).
  If (Folder separator=":")
    $clone:=Get 4D folder(Database folder)+":"
  Else
    $clone:=Get 4D folder(Database folder)+".."+Folder separator
  End if
  $err:=TL_NewMovieFromFile(<>movie;$clone+"tests"+Folder separator+"fixtures"+Folder separator+"movies"+Folder separator+"video.mov")
  ASSERT($err=0;"the movie did not open: "+String($err))
  $err:=TL_SetAreaMovie(movieArea;<>movie)
  ASSERT($err=0;"the area did not take the movie: "+String($err))
  // Every event but the idle ones: mouse down (1), play (3), step (6), movie clicks (8).
  $err:=TL_SetEventHandler(movieArea;"Player_Events";2+8+64+256)
  ASSERT($err=0;"no event method: "+String($err))
End if
If (Form event=24)
  $err:=TL_GetCurrentTime(<>movie;$time)
  ALERT("The movie stopped at "+String($time)+"; the event method heard: "+<>events)
End if
