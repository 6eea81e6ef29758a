// A tour of Tavlin: the versions of the plug-in and of QuickTime, then a transformation matrix
// built step by step and printed row by row.

C_STRING(255;$version;$name;$qtVersion;$vrVersion)
C_LONGINT($err;$row;$column)
C_TEXT($line)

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
