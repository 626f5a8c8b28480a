<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>NetworkPort</name>
    <message>
        <source>%1: %2 does not exist</source>
        <translation>%1：%2 不存在</translation>
    </message>
    <message>
        <source>%1: %2 is not a file</source>
        <translation>%1：%2 不是文件</translation>
    </message>
    <message>
        <source>%1: cannot read %2: %3</source>
        <translation>%1：无法读取 %2：%3</translation>
    </message>
    <message>
        <source>%1: %2 is too big for a certificate or key</source>
        <translation>%1：%2 太大，不可能是证书或密钥</translation>
    </message>
    <message>
        <source>%1: %2 holds no certificate (PEM or DER)</source>
        <translation>%1：%2 中没有证书（PEM 或 DER）</translation>
    </message>
    <message>
        <source>%1: %2 holds no private key that can be read without a passphrase</source>
        <translation>%1：%2 中没有无需口令即可读取的私钥</translation>
    </message>
    <message>
        <source>unknown setting &quot;%1&quot; (tls-ca, tls-pin, tls-cert or tls-key)</source>
        <translation>未知设置“%1”（应为 tls-ca、tls-pin、tls-cert 或 tls-key）</translation>
    </message>
    <message>
        <source>tls-pin: &quot;%1&quot; is not a SHA-256 fingerprint (64 hex digits, with or without colons)</source>
        <translation>tls-pin：“%1”不是 SHA-256 指纹（64 位十六进制数字，可带或不带冒号）</translation>
    </message>
    <message>
        <source>tls-pin and tls-ca exclude each other: a pin names the one certificate to trust</source>
        <translation>tls-pin 与 tls-ca 不能同时使用：固定指纹已指明唯一可信的证书</translation>
    </message>
    <message>
        <source>tls-key needs tls-cert: the client certificate that goes with the key</source>
        <translation>tls-key 需要 tls-cert：与该密钥配套的客户端证书</translation>
    </message>
    <message>
        <source>tls-cert needs tls-key: the client certificate&apos;s private key</source>
        <translation>tls-cert 需要 tls-key：客户端证书的私钥</translation>
    </message>
    <message>
        <source>tls-key: %1 is not the key of the certificate in %2</source>
        <translation>tls-key：%1 不是 %2 中证书的密钥</translation>
    </message>
    <message>
        <source>the port file for %1: %2</source>
        <translation>%1 的端口文件：%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a network port address (%2)</source>
        <translation>“%1”不是网络端口地址（%2）</translation>
    </message>
    <message>
        <source> or </source>
        <translation> 或 </translation>
    </message>
    <message>
        <source>the port file for %1 has settings (%2), but %3:// ports take none</source>
        <translation>%1 的端口文件带有设置（%2），但 %3:// 端口不接受任何设置</translation>
    </message>
</context>
<context>
    <name>PlanFile</name>
    <message>
        <source>The plan was not read; the channels are as they were.</source>
        <translation>未读取配置，各信道保持原样。</translation>
    </message>
</context>
<context>
    <name>SerialPort</name>
    <message>
        <source>permission denied on %1</source>
        <translation>无权访问 %1</translation>
    </message>
    <message>
        <source>permission denied on %1 (owner %2, group %3, mode %4)</source>
        <translation>无权访问 %1（属主 %2，属组 %3，权限 %4）</translation>
    </message>
    <message>
        <source>the mode allows you, so something else refuses (an access control list, see getfacl, or a security module such as AppArmor)</source>
        <translation>权限位允许您访问，因此是别的机制拒绝了（访问控制列表，见 getfacl；或 AppArmor 等安全模块）</translation>
    </message>
    <message>
        <source>you own it but its mode denies you: chmod u+rw %1</source>
        <translation>您是其属主，但其权限拒绝了您：chmod u+rw %1</translation>
    </message>
    <message>
        <source>your user %1 joined the group %2 after this session began: log out and in again (or start the program under newgrp %2)</source>
        <translation>用户 %1 是在本次会话开始后才加入组 %2 的：请注销并重新登录（或在 newgrp %2 下启动本程序）</translation>
    </message>
    <message>
        <source>add your user to the group %1 (sudo usermod -aG %1 %2), then log out and in again</source>
        <translation>请将您的用户加入组 %1（sudo usermod -aG %1 %2），然后注销并重新登录</translation>
    </message>
    <message>
        <source>only %1 may open it, and joining a group does not help: a udev rule must give a group access (for example MODE=&quot;0660&quot;, GROUP=&quot;dialout&quot; in /etc/udev/rules.d/)</source>
        <translation>只有 %1 能打开它，加入用户组也无济于事：须由 udev 规则授予某个组访问权限（例如在 /etc/udev/rules.d/ 中写 MODE=&quot;0660&quot;, GROUP=&quot;dialout&quot;）</translation>
    </message>
    <message>
        <source>process %1 of %2</source>
        <translation>%2 的进程 %1</translation>
    </message>
    <message>
        <source>%1 (process %2)</source>
        <translation>%1（进程 %2）</translation>
    </message>
    <message>
        <source>, which holds the lock file %1</source>
        <translation>，它持有锁文件 %1</translation>
    </message>
    <message>
        <source>the lock file %1 is left from process %2, which has ended, and only %3 may remove it: sudo rm %1</source>
        <translation>锁文件 %1 是已结束的进程 %2 留下的，只有 %3 能删除它：sudo rm %1</translation>
    </message>
    <message>
        <source>the lock file %1 (owner %2) cannot be read or taken over: if no program uses the port, remove it: sudo rm %1</source>
        <translation>锁文件 %1（属主 %2）无法读取或接管：如果没有程序在使用该端口，请删除它：sudo rm %1</translation>
    </message>
    <message>
        <source>(empty file %1)</source>
        <translation>（空文件 %1）</translation>
    </message>
    <message>
        <source>no parity</source>
        <translation>无校验</translation>
    </message>
    <message>
        <source>odd parity</source>
        <translation>奇校验</translation>
    </message>
    <message>
        <source>even parity</source>
        <translation>偶校验</translation>
    </message>
    <message>
        <source>mark parity</source>
        <translation>标记校验</translation>
    </message>
    <message>
        <source>space parity</source>
        <translation>空格校验</translation>
    </message>
    <message>
        <source>unknown parity</source>
        <translation>未知校验</translation>
    </message>
    <message>
        <source>the port does not exist (is the adapter plugged in?)</source>
        <translation>端口不存在（适配器插好了吗？）</translation>
    </message>
    <message>
        <source>%1 refused (%2)</source>
        <translation>%1被拒绝（%2）</translation>
    </message>
    <message>
        <source>%1 baud</source>
        <translation>%1 波特</translation>
    </message>
    <message>
        <source>%1 data bits</source>
        <translation>%1 位数据位</translation>
    </message>
    <message>
        <source>stop bits</source>
        <translation>停止位</translation>
    </message>
    <message>
        <source>flow control</source>
        <translation>流控</translation>
    </message>
    <message>
        <source>no port is chosen</source>
        <translation>未选择端口</translation>
    </message>
    <message>
        <source>there is no device behind %1 (is the adapter plugged in?)</source>
        <translation>%1 没有对应的设备（适配器插好了吗？）</translation>
    </message>
    <message>
        <source>the port is in use by another program (ModemManager, brltty or a terminal program)</source>
        <translation>端口正被另一个程序占用（ModemManager、brltty 或某个终端程序）</translation>
    </message>
    <message>
        <source>the port is in use by another program: %1</source>
        <translation>端口正被另一个程序占用：%1</translation>
    </message>
    <message>
        <source>%1 data bits are not supported</source>
        <translation>不支持 %1 位数据位</translation>
    </message>
    <message>
        <source>unknown baud rate</source>
        <translation>未知波特率</translation>
    </message>
    <message>
        <source>unknown parity or stop bits</source>
        <translation>未知校验位或停止位</translation>
    </message>
</context>
<context>
    <name>radioset::Rfc2217Transport</name>
    <message>
        <source>%1 stopped reading what it is sent (%2 KiB waiting)</source>
        <translation>%1 不再读取发给它的数据（%2 KiB 待发）</translation>
    </message>
    <message>
        <source>the port is in use by another client of %1</source>
        <translation>端口正被 %1 的另一个客户端占用</translation>
    </message>
    <message>
        <source>%1 closed the connection</source>
        <translation>%1 关闭了连接</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a network port address (%2://host:port)</source>
        <translation>“%1”不是网络端口地址（%2://host:port）</translation>
    </message>
    <message>
        <source>%1 sent no certificate</source>
        <translation>%1 未发送证书</translation>
    </message>
    <message>
        <source>the certificate of %1 does not match the pin: its SHA-256 fingerprint is %2</source>
        <translation>%1 的证书与固定指纹不符：其 SHA-256 指纹为 %2</translation>
    </message>
    <message>
        <source>the certificate of %1 matches the pin but expired on %2</source>
        <translation>%1 的证书与固定指纹相符，但已于 %2 过期</translation>
    </message>
    <message>
        <source>the certificate of %1 matches the pin but is not valid before %2</source>
        <translation>%1 的证书与固定指纹相符，但在 %2 之前无效</translation>
    </message>
    <message>
        <source>the certificate of %1 expired on %2</source>
        <translation>%1 的证书已于 %2 过期</translation>
    </message>
    <message>
        <source>the certificate of %1 is not valid before %2</source>
        <translation>%1 的证书在 %2 之前无效</translation>
    </message>
    <message>
        <source>the certificate of %1 is for %2, not %3</source>
        <translation>%1 的证书签发给 %2，而不是 %3</translation>
    </message>
    <message>
        <source>no name</source>
        <translation>无名称</translation>
    </message>
    <message>
        <source>the certificate of %1 is not trusted: %2 (issued by &quot;%3&quot;); give its CA (tls-ca) or pin it (tls-pin)</source>
        <translation>%1 的证书不受信任：%2（签发者“%3”）；请指定其 CA（tls-ca）或固定其指纹（tls-pin）</translation>
    </message>
    <message>
        <source>%1 requires a client certificate (tls-cert and tls-key): it said &quot;%2&quot;</source>
        <translation>%1 要求客户端证书（tls-cert 和 tls-key）：对方答复“%2”</translation>
    </message>
    <message>
        <source>%1 refused the TLS connection without a client certificate (tls-cert and tls-key): it said &quot;%2&quot;</source>
        <translation>%1 拒绝了不带客户端证书（tls-cert 和 tls-key）的 TLS 连接：对方答复“%2”</translation>
    </message>
    <message>
        <source>%1 refused the client certificate: it said &quot;%2&quot;</source>
        <translation>%1 拒绝了客户端证书：对方答复“%2”</translation>
    </message>
    <message>
        <source>%1 ended the TLS handshake: it said &quot;%2&quot;</source>
        <translation>%1 终止了 TLS 握手：对方答复“%2”</translation>
    </message>
    <message>
        <source>%1 does not speak TLS (%2)</source>
        <translation>%1 不使用 TLS（%2）</translation>
    </message>
    <message>
        <source>the client certificate and key cannot be used together (tls-cert, tls-key): %1</source>
        <translation>客户端证书与密钥无法配合使用（tls-cert、tls-key）：%1</translation>
    </message>
    <message>
        <source>%1 closed the connection after the TLS handshake; it may require a client certificate (tls-cert and tls-key)</source>
        <translation>%1 在 TLS 握手后关闭了连接；它可能要求客户端证书（tls-cert 和 tls-key）</translation>
    </message>
    <message>
        <source>%1 closed the connection after the TLS handshake; it may have refused the client certificate</source>
        <translation>%1 在 TLS 握手后关闭了连接；它可能拒绝了客户端证书</translation>
    </message>
    <message>
        <source>TLS handshake with %1 failed: %2</source>
        <translation>与 %1 的 TLS 握手失败：%2</translation>
    </message>
    <message>
        <source>%1 does not offer COM port control (RFC 2217)</source>
        <translation>%1 不提供串口控制（RFC 2217）</translation>
    </message>
    <message>
        <source>no connection to %1 within %2 s</source>
        <translation>%2 秒内未能连接到 %1</translation>
    </message>
    <message>
        <source>no TLS handshake with %1 within %2 s (does it speak TLS?)</source>
        <translation>%2 秒内未能与 %1 完成 TLS 握手（它支持 TLS 吗？）</translation>
    </message>
    <message>
        <source>%1 did not take up COM port control (RFC 2217) within %2 s</source>
        <translation>%1 在 %2 秒内未启用串口控制（RFC 2217）</translation>
    </message>
    <message>
        <source>; it sent %1 bytes of data instead</source>
        <translation>；它反而发来了 %1 字节数据</translation>
    </message>
    <message>
        <source>%1 sent more than %2 KiB that nobody took</source>
        <translation>%1 发来的数据超过 %2 KiB，无人接收</translation>
    </message>
    <message>
        <source>%1 does not speak TLS: it spoke first, as a plain RFC 2217 server does</source>
        <translation>%1 不使用 TLS：它率先发送了数据，这是普通 RFC 2217 服务器的做法</translation>
    </message>
    <message>
        <source>the host name %1 does not resolve</source>
        <translation>无法解析主机名 %1</translation>
    </message>
    <message>
        <source>%1 refused the connection (is the serial server running?)</source>
        <translation>%1 拒绝了连接（串口服务器是否在运行？）</translation>
    </message>
    <message>
        <source>%1 closed the connection without answering a byte, as a TLS server does to plain text: if it serves inside TLS, use rfc2217+tls://%1</source>
        <translation>%1 未回应任何字节就关闭了连接，TLS 服务器对明文正是如此：若它在 TLS 内提供服务，请使用 rfc2217+tls://%1</translation>
    </message>
</context>
</TS>
