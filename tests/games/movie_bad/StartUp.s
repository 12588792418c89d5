// A damaged movie opens, shows nothing and ends at once; a Flash movie
// loads without playing; a name that leaves the game folder is a load
// failure.
@@reset
@@top
\gvar,show,mv
\gvar,flash,fl
\gvar,int,damaged,flashState,flashPlaying,stage
\scp,mv
\l,"noise.mpg"
\p
\?p
\cal,damaged=ResultInt[0]
\scp,fl
\l,"title.swf"
\p
\?p
\cal,flashState=ResultInt[0]
\?sk
\cal,flashPlaying=ResultInt[0]
\sk,-3
\cal,stage=1
\scp,mv
\l,"../StartUp.s"
\cal,stage=2
