// A button at (100,100)-(200,140) whose result is 7, waited for; then a
// click wait that Enter answers. A left click (the button's "clicked"
// query, 65537) chooses a button, Enter is a key click.
@@reset
@@top
\gvar,btn,b1
\gvar,int,chosen,keyed
\scp,skey
\a,65537,"click"
\a,13,"keyclick"
\scp,b1
\l,"button.b"
\p,100,100,0,0
\ui,7
\e,1
\btn
\cal,chosen=ResultBtnInt[0]
\clk
\cal,keyed=1
\wait,-1
