// The player's event method: $1 the area, $2 the movie, $3 the event code.
C_LONGINT($1;$2;$3;$0)
<>events:=<>events+String($3)+" "
$0:=0
