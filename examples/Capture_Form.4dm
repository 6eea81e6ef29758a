// The capture form's method: on load the capture area gets a camera and a microphone, shows what
// the camera sees, and records two seconds of both into capture.mov while this method waits (the
// plug-in's charger process keeps the recording going meanwhile); then the preview runs again.
C_LONGINT($err;$video;$sound;$previewing;$recording;$paused;$movie;$duration;$scale)
C_TEXT($path)
If (Form event=1)
  $err:=TL_NewChannel(grabArea;$video;"vide")
  ASSERT($err=0;"no camera: "+String($err))
  $err:=TL_NewChannel(grabArea;$sound;"soun")
  ASSERT($err=0;"no microphone: "+String($err))
  $path:=Get 4D folder(Database folder)+"capture.mov"
  $err:=TL_SetGrabberOutput(grabArea;$path)
  ASSERT($err=0;"no output file: "+String($err))
  $err:=TL_StartPreview(grabArea)
  ASSERT($err=0;"no preview: "+String($err))
  $err:=TL_StartRecording(grabArea)
  ASSERT($err=0;"no recording: "+String($err))
  // Two seconds: 120 ticks of the host's clock.
  DELAY PROCESS(Current process;120)
  $err:=TL_StopRecording(grabArea)
  ASSERT($err=0;"the recording did not stop: "+String($err))
  $err:=TL_GetGrabberMode(grabArea;$previewing;$recording;$paused)
  $err:=TL_NewMovieFromFile($movie;$path)
  ASSERT($err=0;"the recording does not open: "+String($err))
  $err:=TL_GetDuration($movie;$duration)
  $err:=TL_GetTimeScale($movie;$scale)
  ALERT("Recorded "+String($duration/$scale;"##0.00")+" s into capture.mov; previewing again: "+String($previewing))
  $err:=TL_FreeMovie($movie)
End if
