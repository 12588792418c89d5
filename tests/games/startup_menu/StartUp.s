// The settings the start-up menu stored, as the game sees them.
@@reset
@@top
\gvar,int,fps,sb,il
\scp,cfg
\?fps
\cal,fps=ResultInt[0]
\?sb
\cal,sb=ResultInt[0]
\?il
\cal,il=ResultInt[0]
\time
\time,100
