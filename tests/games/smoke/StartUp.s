// A red square on black, two variables saying so, and a click waited for.
@@reset
@@top
\gvar,img,box
\gvar,int,shown,clicked
\gvar,str,word
// A left click (the button's "clicked" query, 65537) answers a click wait.
\scp,skey
\a,65537,"click"
\scp,box
\l,"red.png"
\p,100,50,0,0
\e,1
\cal,shown=1
\cal,word="赤"
\clk
\cal,clicked=1
