// Full screen on, the same again (nothing to do), then back to a window, a
// second apart each.
@@reset
@@top
\gvar,int,full,again,window
\time
\time,1000
\scp,cfg
\fs,1
\?fs
\cal,full=ResultInt[0]
\time
\time,1000
\scp,cfg
\fs,5
\?fs
\cal,again=ResultInt[0]
\time
\time,1000
\scp,cfg
\fs,0
\?fs
\cal,window=ResultInt[0]
\time
\time,500
