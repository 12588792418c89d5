// Three pictures whose files carry no alpha of their own, over a blue
// background: a palette PNG naming a transparent colour, a 16-bit bitmap with
// an alpha mask, and a 32-bit bit-field bitmap with red in the fourth byte.
// Each must cover the background where it lies.
@@reset
@@top
\gvar,img,bg,palette,mask16,redtop
\gvar,int,shown
\scp,bg
\l,"bg.png"
\p,0,0,0,0
\e,1
\scp,palette
\l,"palette.png"
\p,20,100,10,0
\e,1
// Drawn at an opacity below 255, so that each pixel's own alpha counts.
\scp,mask16
\l,"mask16.bmp"
\p,130,100,10,0
\a,250,0
\e,1
\scp,redtop
\l,"redtop.bmp"
\p,240,100,10,0
\e,1
\cal,shown=1
\clk
