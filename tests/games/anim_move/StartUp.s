// A ".b" animation over a blue background: a red rectangle slides along a
// line and stops at its end, a green one keeps changing colour on a loop.
@@reset
@@top
\gvar,img,bg,mover
\gvar,int,shown
\scp,bg
\l,"bg.png"
\p,0,0,0,0
\e,1
\scp,mover
\l,"mover.b"
\p,0,0,10,0
\e,1
\cal,shown=1
\clk
